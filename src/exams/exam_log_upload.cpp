#include "exams/exam_log_upload.h"

#include <QJsonDocument>

namespace ExamLogUpload {

QVariantMap body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                 const QVariant &entryResult, const QVariant &record, const QString &serialNumber,
                 const QString &examToken)
{
    const QVariantList entries{QVariantMap{
        {QStringLiteral("EXAM"), entryName},
        {QStringLiteral("RESULT"), entryResult},
        {QStringLiteral("REASON"), QString()},
        {QStringLiteral("DATA"), QVariantList{QVariantMap{{entryName, record}}}},
    }};
    QVariantMap out{
        {QStringLiteral("EXAM"), exam},
        {QStringLiteral("IMEI"), serialNumber},
        {QStringLiteral("EXAM_TOKEN"), examToken},
        {QStringLiteral("EXAM_LOG_JSON"),
         QString::fromUtf8(QJsonDocument::fromVariant(entries).toJson(QJsonDocument::Indented))},
    };
    if (outerResult)
        out.insert(QStringLiteral("RESULT"), *outerResult);
    return out;
}

} // namespace ExamLogUpload
