/*
 * Pure helpers for the battery information screen, all reading a ZVSystemKitBatteryReport.
 * tableRows and displayText build what the table shows, extrasBody builds the upload, and verdict
 * decides pass, fail or not available.
 */
#include "exams/power/battery_information.h"

#include "app/custom_util.h"
#include "exams/power/battery_load_rules.h"
#include "probes/battery_report.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace BatteryInformation {

namespace {
// The word the report uses for a text it could not read. The upload also sends it for a missing
// manufacture date.
const QString kUnknown = QStringLiteral("Unknown");

// A missing optional number is replaced by `missing`, which may be a text or a number.
QVariant numberOr(const std::optional<qint64> &value, const QVariant &missing)
{
    return value ? QVariant(*value) : missing;
}
} // namespace

QString unknownAgeText()
{
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_AGE_UNKNOWN"));
}

QList<Row> tableRows(const ZVSystemKitBatteryReport &r, const QString &missingText)
{
    // An empty `missing` falls back to the operator's localised word for unknown.
    const QString missing =
        missingText.isEmpty() ? CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_UNKNOWN")) : missingText;
    const auto date = r.manufactureDate();
    const std::optional<double> health = r.health();
    // The report names a text it could not read "Unknown".
    const auto text = [&](const QString &value) { return value.isEmpty() || value == kUnknown ? missing : value; };
    return {
        {QStringLiteral("LOCALIZE_COMMON_SERIAL_NUMBER"), text(r.serial())},
        {QStringLiteral("LOCALIZE_COMMON_MODEL_NAME"), text(r.model())},
        {QStringLiteral("LOCALIZE_COMMON_MANUFACTURER"), text(r.manufacturer())},
        {QStringLiteral("LOCALIZE_COMMON_MANUFACTURE_DATE"), date ? QVariant(*date) : QVariant(missing)},
        // The age in days; 0 (Apple silicon) shows the row's own spelling of "unknown".
        {QStringLiteral("LOCALIZE_COMMON_BATTERY_AGE"), r.age() != 0 ? QVariant(r.age()) : QVariant(unknownAgeText())},
        {QStringLiteral("LOCALIZE_COMMON_BATTERY_CYCLE_COUNT"), r.cycleCount()},
        {QStringLiteral("LOCALIZE_COMMON_BATTERY_MAX_CAPACITY"), numberOr(r.maxCapacity(), missing)},
        {QStringLiteral("LOCALIZE_COMMON_BATTERY_DESIGN_CAPACITY"), numberOr(r.designedCapacity(), missing)},
        {QStringLiteral("LOCALIZE_COMMON_BATTERY_HEALTH"),
         health && std::isfinite(*health) ? QString::asprintf("%.1f %%", *health) : missing},
    };
}

QString displayText(const QVariant &value)
{
    // Dates show as ISO text, for example "2021-03-04"; every other value uses its own toString.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

int chargePercentage(const ZVSystemKitBatteryReport &r)
{
    const std::optional<double> level = BatteryLoadRules::chargeLevel(r.currentCapacity(), r.maxCapacity());
    // Example: a current capacity of 4500 and a maximum of 5000 give 90.0, so 90. No level gives
    // -1.
    return level ? int(std::round(*level)) : -1;
}

QVariantMap extrasBody(const ZVSystemKitBatteryReport &r, const QString &examToken, const QString &serialNumber)
{
    auto extra = [](int id, const QVariant &value) {
        return QVariantMap{{QStringLiteral("EXTRA_ID"), id}, {QStringLiteral("RESULT"), value}};
    };
    const auto date = r.manufactureDate();
    // The date is sent at midnight, as "2021/03/04 00:00". A missing date sends "Unknown", not the
    // localised word.
    const QString dateText = date ? QDateTime(*date, QTime(0, 0)).toString(QStringLiteral("yyyy/MM/dd HH:mm")) : kUnknown;
    const QVariantList extras = {
        extra(31, r.cycleCount()),
        extra(32, numberOr(r.designedCapacity(), qint64(-1))),
        extra(33, numberOr(r.currentCapacity(), qint64(-1))),
        extra(34, numberOr(r.maxCapacity(), qint64(-1))),
        extra(35, r.temperature()),
        extra(36, r.voltage()),
        extra(37, r.amperage()),
        extra(38, r.model()),
        extra(53, chargePercentage(r)),
        extra(84, r.manufacturer()),
        extra(85, dateText),
    };
    return {{QStringLiteral("EXAM_TOKEN"), examToken},
            {QStringLiteral("IMEI"), serialNumber},
            {QStringLiteral("EXAM_EXTRAS"), extras}};
}

Verdict verdict(const ZVSystemKitBatteryReport *report, double healthThreshold, double cycleThreshold, bool notebook)
{
    // A notebook with an empty power-source dictionary is not turned away here; it goes on to the
    // health check.
    if (!report || (!notebook && report->batteryRawDict().isEmpty()))
        return Verdict::NotAvailable;
    const std::optional<double> health = report->health();
    // The threshold is a fraction but health is in per cent: 0.6 gives 60, so 59.9 fails and 60
    // passes.
    if (!health || std::isnan(*health) || *health < healthThreshold * 100)
        return Verdict::Failed;
    // The whole count: one beyond 32 bits must not wrap into a small number that passes a limit.
    const double cycles = double(report->cycleCount());
    // With a limit of 1000, a count of 1000 passes and 1001 fails. A limit of -1 passes every
    // count.
    if (cycleThreshold >= cycles || cycleThreshold == -1)
        return Verdict::Passed;
    return Verdict::Failed;
}

} // namespace BatteryInformation
