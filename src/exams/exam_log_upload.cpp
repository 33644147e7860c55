#include "exams/exam_log_upload.h"

#include "service/quenvo_log_sender.h"
#include "service/test_log.h"
#include "shell/run_state.h"

namespace ExamLogUpload {

std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariant &record, QString *error)
{
    const std::optional<QString> text =
        TestLog::entryText(TestLog::entry(entryName, entryResult, TestLog::singleRecordData(entryName, record)), error);
    if (!text)
        return std::nullopt;
    return TestLog::uploadBody(exam, outerResult, RunState::serialNumber(), RunState::examToken(), *text);
}

bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariant &record, QObject *context)
{
    QString error;
    const std::optional<QVariantMap> out = body(exam, outerResult, entryName, entryResult, record, &error);
    if (!out) {
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("NSJSONSerialization %1").arg(error), 2);
        return false;
    }
    TestLog::post(*out, context);
    return true;
}

} // namespace ExamLogUpload
