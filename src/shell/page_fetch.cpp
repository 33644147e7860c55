/*
 * Decides whether a fetched answer can be shown as a web page. It tests the transfer first, then
 * whether any status came back, then the media type.
 */
#include "shell/page_fetch.h"

namespace PageFetch {

bool isHtml(const QString &contentType)
{
    // Parameters after ";" and letter case are dropped, so "Text/HTML; charset=utf-8" counts as
    // HTML.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

QString failureReason(const PageFetchFacts &facts)
{
    // A transfer failure text, when there is one, takes precedence over the status and type
    // checks.
    const QString transfer = ApiError::transferFailureText(facts.transfer);
    if (!transfer.isEmpty())
        return transfer;
    // A zero status with no transfer text means no answer arrived at all.
    if (facts.transfer.httpStatus == 0)
        return QStringLiteral("The server did not answer.");
    if (!isHtml(facts.contentType))
        return QStringLiteral("The server's answer is not a web page (%1).")
            .arg(facts.contentType.isEmpty() ? QStringLiteral("no type") : facts.contentType.section(QLatin1Char(';'), 0, 0).trimmed());
    return QString();
}

} // namespace PageFetch
