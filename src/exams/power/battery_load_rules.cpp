/*
 * Pure rules of the discharge test, keeping no state. Before the load, the screen feeds
 * chargeLevel into powerCheck to pick among starting the load, asking to unplug and asking to
 * charge. At each tick it shapes one sample, and at the end usedShare and dischargePasses give the
 * verdict while testLogBody wraps the samples for upload.
 */
#include "exams/power/battery_load_rules.h"

#include "probes/battery_report.h"
#include "service/test_log.h"

#include <cmath>

namespace BatteryLoadRules {

std::optional<double> chargeLevel(const std::optional<qint64> &current, const std::optional<qint64> &maximum)
{
    // A negative current capacity or a maximum of 0 or less gives no level, so there is no
    // division by zero and powerCheck asks for charging.
    if (!current || !maximum || *maximum <= 0 || *current < 0)
        return std::nullopt;
    // Example: 3000 of 4000 gives 75.0, which is not above 80, so the answer is charge.
    return double(*current) / double(*maximum) * 100.0;
}

bool onExternalPower(double timeRemainingEstimate)
{
    return timeRemainingEstimate == -2.0;
}

PowerCheck powerCheck(const std::optional<double> &level, double timeRemainingEstimate, double minimumLevel)
{
    // The negated comparison sends a level of exactly 80 to charging, because only strictly more
    // starts the load.
    if (!level || std::isnan(*level) || !(*level > minimumLevel))
        return PowerCheck::charge;
    return onExternalPower(timeRemainingEstimate) ? PowerCheck::unplug : PowerCheck::startLoad;
}

std::optional<double> usedShare(const std::optional<qint64> &startCapacity, const std::optional<qint64> &currentCapacity,
                                const std::optional<qint64> &maximumCapacity)
{
    if (!startCapacity || !currentCapacity || !maximumCapacity || *maximumCapacity == 0)
        return std::nullopt;
    // Example: start 4000, now 3700, maximum 5000 gives 6.0 points, a pass. A battery that gained
    // charge gives a negative share, which also passes.
    return double(*startCapacity - *currentCapacity) / double(*maximumCapacity) * 100.0;
}

bool dischargePasses(const std::optional<double> &share, double threshold)
{
    // A share of exactly 10.0 passes. NaN is excluded first, so it fails.
    return share && !std::isnan(*share) && !(*share > threshold);
}

QVariantMap sample(const ZVSystemKitBatteryReport &report, const QDateTime &at)
{
    const auto capacity = report.currentCapacity();
    // A missing capacity is written as -1, so every sample carries the key.
    return {{QStringLiteral("Capacity"), capacity ? QVariant(*capacity) : QVariant(qint64(-1))},
            {QStringLiteral("Current"), report.amperage()},
            {QStringLiteral("Voltage"), report.voltage()},
            {QStringLiteral("Temperature"), report.temperature()},
            {QStringLiteral("Power"), report.power()},
            {QStringLiteral("Date"), at}};
}

QVariantMap testLogBody(const QVariantList &samples, const QString &serialNumber, const QString &examToken)
{
    const QString entryName = QStringLiteral("Battery_Log");
    // The entry and the upload both carry RESULT 0, whatever the verdict.
    const QVariantMap entry = TestLog::entry(entryName, 0, TestLog::singleRecordData(entryName, samples));
    return TestLog::uploadBody(QStringLiteral("Battery_Test"), 0, serialNumber, examToken, entry);
}

} // namespace BatteryLoadRules
