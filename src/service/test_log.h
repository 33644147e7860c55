#pragma once
// The bodies a test screen sends beside its verdict: a test log (request type 15), which carries
// what the test saw or measured as one log entry, and measured extras (request type 14 with
// EXAM_EXTRAS), numbered facts of the machine. Neither is retried, and their replies change
// nothing.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

namespace TestLog {

// The log entry: {"EXAM": name, "RESULT": result, "REASON": "", "DATA": data}. The result is a
// number at most senders, the empty text at others.
QVariantMap entry(const QString &name, const QVariant &result, const QVariantList &data);
// DATA of the senders with one record: [{name: record}].
QVariantList singleRecordData(const QString &name, const QVariant &record);

// The entry as EXAM_LOG_JSON text: a one-element array holding it, as indented JSON. Dates become
// ISO 8601 text. Nothing (and the reason in `error`) when a value has no JSON form: a number that
// is not finite, raw data or an unknown type.
std::optional<QString> entryText(const QVariantMap &entry, QString *error = nullptr);

// The body of a test log: EXAM, RESULT only when `outerResult` is given, IMEI, EXAM_TOKEN and
// EXAM_LOG_JSON (the entry's text, or the entry dictionary itself, which the form encoding then
// sends as bracketed fields).
QVariantMap uploadBody(const QString &exam, const std::optional<int> &outerResult, const QString &imei,
                       const QString &examToken, const QVariant &examLogJson);

// One measured extra: its number in the service's extra-info list and its value (a boolean goes
// out as 1 or 0).
struct Extra
{
    int id = 0;
    QVariant value;
};
// The measured extras body: EXAM_TOKEN, IMEI and EXAM_EXTRAS, one {EXTRA_ID, RESULT} per extra in
// the given order.
QVariantMap extrasBody(const QList<Extra> &extras, const QString &imei, const QString &examToken);

// Replies, when a sender wants to see them (the battery screens log theirs).
using Replied = std::function<void(const QVariant &reply)>;
// Posts a test log (type 15) or measured extras (type 14) once; the reply goes to `replied` in the
// context of `context` (nothing when either is missing).
void post(const QVariantMap &body, QObject *context = nullptr, Replied replied = {});
void postExtras(const QVariantMap &body, QObject *context = nullptr, Replied replied = {});

} // namespace TestLog
