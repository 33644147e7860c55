#pragma once
// The test log of the temperature and fan screens (request type 15): outer EXAM and RESULT, the
// serial number, the exam token, and the log entry as pretty-printed JSON text.
#include <QString>
#include <QVariantMap>

class QObject;

// The body that is posted.
QVariantMap thermalTestLogBody(const QString &exam, const QString &entryName, int result,
                               const QVariantMap &data);
// Posts it with `sender` as the reply's target (the reply is not examined).
void postThermalTestLog(const QString &exam, const QString &entryName, int result,
                        const QVariantMap &data, QObject *sender);
