#pragma once
// What the two battery report screens show and send alike: the report's two-column table
// ("title" and "content") and the upload of the battery's measured extras (request type 14),
// whose reply nothing waits for.
#include "exams/power/battery_information.h"

#include <QVariantMap>

class QObject;
class QTableWidget;
class QWidget;
class ZVSystemKitBatteryReport;

namespace BatteryTable {

// An empty, read-only table named "BatteryInfoTable".
QTableWidget *make(QWidget *parent);
// Shows the rows: the localised title and the value's text.
void fill(QTableWidget *table, const QList<BatteryInformation::Row> &rows);
// Posts the extras of `report` with the run's exam token and the machine's serial number, the
// reply going nowhere; returns the body sent.
QVariantMap postExtras(const ZVSystemKitBatteryReport &report, QObject *context);

} // namespace BatteryTable
