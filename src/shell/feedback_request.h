#pragma once
// The feedback the contact page sends (request type 11): the text made of the operator's e-mail
// address and message, and the body, which carries the same keys as a crash report.
#include <QString>
#include <QVariantMap>

namespace FeedbackRequest {

// The longest message the page sends, in characters. Even in three-byte letters, percent-encoded,
// it stays far below the body size a web service takes (about 1 MB).
inline constexpr int kMaxContentLength = 10000;
// The e-mail address field's length (the longest address mail systems take).
inline constexpr int kMaxEmailLength = 254;

// `text` cut to at most `room` UTF-16 units, between two whole characters as a reader sees them
// (never inside a surrogate pair, a letter's marks or an emoji sequence).
QString cutToRoom(const QString &text, qsizetype room);

// "Feedback Email: <email>\nFeedback Content: <content>", with the contents as given.
QString feedbackText(const QString &email, const QString &content);
// The same, with "EMAIL NOT PROVIDED!" for an empty address and "FEEDBACK CONTENT NOT PROVIDED!"
// for an empty message.
QString composedText(const QString &email, const QString &content);
// CRASH_LOG "Feedback", CRASH_MSG the text, OS "OSX", TYPE "QMV", VERSION, IMEI and SERIAL the
// serial number, TOKEN the exam token ("" before sign-in).
QVariantMap body(const QString &text, const QString &version, const QString &serialNumber,
                 const QString &examToken);

} // namespace FeedbackRequest
