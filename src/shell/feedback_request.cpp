/*
 * Builds the pieces of a feedback request. cutToRoom trims a field at a length that
 * TextCharacters::fittingLength computes. composedText fills placeholders for empty fields and
 * then uses feedbackText to join both fields into two labelled lines. body wraps the finished text
 * in a map with the same keys as a crash report, with fixed OS and TYPE values.
 */
#include "shell/feedback_request.h"

#include "app/text_characters.h"

namespace FeedbackRequest {

QString cutToRoom(const QString &text, qsizetype room)
{
    return text.left(TextCharacters::fittingLength(text, room));
}

QString feedbackText(const QString &email, const QString &content)
{
    return QStringLiteral("Feedback Email: %1").arg(email) + QStringLiteral("\nFeedback Content: %1").arg(content);
}

QString composedText(const QString &email, const QString &content)
{
    // Only truly empty strings are replaced, so an address made only of spaces is sent unchanged.
    return feedbackText(email.isEmpty() ? QStringLiteral("EMAIL NOT PROVIDED!") : email,
                        content.isEmpty() ? QStringLiteral("FEEDBACK CONTENT NOT PROVIDED!") : content);
}

QVariantMap body(const QString &text, const QString &version, const QString &serialNumber,
                 const QString &examToken)
{
    return {{QStringLiteral("CRASH_LOG"), QStringLiteral("Feedback")},
            {QStringLiteral("CRASH_MSG"), text},
            {QStringLiteral("OS"), QStringLiteral("OSX")},
            {QStringLiteral("TYPE"), QStringLiteral("QMV")},
            {QStringLiteral("VERSION"), version},
            {QStringLiteral("IMEI"), serialNumber},
            {QStringLiteral("SERIAL"), serialNumber},
            {QStringLiteral("TOKEN"), examToken}};
}

} // namespace FeedbackRequest
