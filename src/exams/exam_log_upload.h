#pragma once
// The body of a test log upload (request type 15): the test's log name, the machine's serial
// number and the exam token, and the log entry as pretty-printed JSON text of a one-element array:
// {EXAM: entry name, RESULT, REASON: "", DATA: [{entry name: the screen's record}]}.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace ExamLogUpload {

QVariantMap body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                 const QVariant &entryResult, const QVariant &record, const QString &serialNumber,
                 const QString &examToken);

} // namespace ExamLogUpload
