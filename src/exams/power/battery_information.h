#pragma once
// What the battery information test decides and sends, free of widgets: the rows of its table,
// the charge percentage, the measured extras uploaded with the battery's values, and the verdict
// on the battery's health.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class ZVSystemKitBatteryReport;

namespace BatteryInformation {

inline constexpr double kHealthPassThreshold = 0.6; // of the design capacity
inline constexpr double kCyclePassThreshold = -1;   // -1: no limit on the cycle count

struct Row
{
    QString titleKey; // localisation key of the title
    QVariant value;   // a text, a number, or the manufacture date itself (QDate)
};
// The nine rows, in order: serial, model, manufacturer, manufacture date, age, cycle count,
// maximum and design capacity, health. A missing value shows `missing`, by default the operator's
// word for unknown (the age row shows its own word, "Unkonwn" in English, also for an age of 0).
QList<Row> tableRows(const ZVSystemKitBatteryReport &report, const QString &missing = QString());
// The age row's word for an unknown age.
QString unknownAgeText();
// A row's value as the table shows it.
QString displayText(const QVariant &value);

// Current over maximum capacity in per cent, rounded half away from zero; -1 when either
// capacity is missing or negative, or the maximum is 0.
int chargePercentage(const ZVSystemKitBatteryReport &report);

// The measured-extras body: EXAM_TOKEN, IMEI and the eleven EXAM_EXTRAS (ids 31-38, 53, 84, 85).
// A missing capacity is sent as -1.
QVariantMap extrasBody(const ZVSystemKitBatteryReport &report, const QString &examToken, const QString &serialNumber);

enum class Verdict { Passed, Failed, NotAvailable };
// No report, or a Mac that is no notebook and has no power-source entry (it has no battery):
// not available. Otherwise the health (per cent) must reach the health threshold, and the cycle
// count stay within the cycle threshold unless it is -1; an unknown health fails, also on a
// notebook whose report found no power-source entry.
Verdict verdict(const ZVSystemKitBatteryReport *report, double healthThreshold = kHealthPassThreshold,
                double cycleThreshold = kCyclePassThreshold, bool notebook = true);

} // namespace BatteryInformation
