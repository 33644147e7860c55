/*
 * Builds and posts the test log. The inner entry maps EXAM to the entry name and has an empty
 * REASON. Its DATA is a one-element list whose single map keys the measurements by the entry name.
 * That entry is wrapped in a one-element JSON array, and the array is embedded as indented text in
 * the outer body beside the serial number and exam token.
 */
#include "exams/power/thermal_test_log.h"

#include "app/app_delegate.h"
#include "service/custom_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QVariantMap thermalTestLogBody(const QString &exam, const QString &entryName, int result,
                               const QVariantMap &data)
{
    const QVariantMap entry{{QStringLiteral("EXAM"), entryName},
                            {QStringLiteral("RESULT"), result},
                            {QStringLiteral("REASON"), QString()},
                            {QStringLiteral("DATA"), QVariantList{QVariantMap{{entryName, data}}}}};
    const QByteArray json = QJsonDocument(QJsonArray{QJsonObject::fromVariantMap(entry)}).toJson(QJsonDocument::Indented);
    AppDelegate *delegate = AppDelegate::shared();
    // Without a delegate or device information, IMEI and EXAM_TOKEN are empty strings rather than
    // absent keys.
    QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    return {{QStringLiteral("EXAM"), exam},
            {QStringLiteral("RESULT"), result},
            {QStringLiteral("IMEI"), info ? info->property("sysSerialNumber").toString() : QString()},
            {QStringLiteral("EXAM_TOKEN"), delegate ? delegate->ExamToken() : QString()},
            {QStringLiteral("EXAM_LOG_JSON"), QString::fromUtf8(json)}};
}

void postThermalTestLog(const QString &exam, const QString &entryName, int result,
                        const QVariantMap &data, QObject *sender)
{
    // The reply handler ignores both values.
    CustomAPI::postToServerWithType(15, thermalTestLogBody(exam, entryName, result, data), sender,
                                    [](const QVariant &, const QVariant &) {}, QVariantMap());
}
