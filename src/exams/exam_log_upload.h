#pragma once
// The test log a screen sends beside its verdict (request type 15), in the run's frame: the test's
// log name, the machine's serial number and the exam token, and one log entry
// {EXAM: entry name, RESULT, REASON: "", DATA: [{entry name: the screen's record}]} as indented
// JSON text.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QObject;

namespace ExamLogUpload {

// The body; nothing (and why in `error`) when the record has no JSON form.
std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariant &record, QString *error = nullptr);
// Sends it once (the reply changes nothing). A record without a JSON form is logged
// ("NSJSONSerialization <why>", level 2) and nothing is sent; false then.
bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariant &record, QObject *context = nullptr);

} // namespace ExamLogUpload
