/*
 * Builds and sends the test log that a screen uploads. Both body overloads end in the list form.
 * That form turns the entry into JSON text through TestLog, then wraps the text with the run's
 * serial number and exam token from RunState. The record form first wraps its one record as DATA
 * with TestLog::singleRecordData. send builds the same body and posts it, or logs the JSON error
 * instead when no text can be made.
 */
#include "exams/exam_log_upload.h"

#include "service/quenvo_log_sender.h"
#include "service/test_log.h"
#include "shell/run_state.h"

namespace ExamLogUpload {

std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariantList &data, QString *error)
{
    const std::optional<QString> text = TestLog::entryText(TestLog::entry(entryName, entryResult, data), error);
    // Without the text there is no body; the reason stays in error as TestLog set it.
    if (!text)
        return std::nullopt;
    return TestLog::uploadBody(exam, outerResult, RunState::serialNumber(), RunState::examToken(), *text);
}

std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariant &record, QString *error)
{
    return body(exam, outerResult, entryName, entryResult, TestLog::singleRecordData(entryName, record), error);
}

bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariantList &data, QObject *context)
{
    QString error;
    const std::optional<QVariantMap> out = body(exam, outerResult, entryName, entryResult, data, &error);
    if (!out) {
        // The failure goes to the log at level 2 and nothing is posted, so the caller sees only
        // false.
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("NSJSONSerialization %1").arg(error), 2);
        return false;
    }
    TestLog::post(*out, context);
    return true;
}

bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariant &record, QObject *context)
{
    return send(exam, outerResult, entryName, entryResult, TestLog::singleRecordData(entryName, record), context);
}

} // namespace ExamLogUpload
