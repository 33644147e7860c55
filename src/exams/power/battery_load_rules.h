#pragma once
// What the battery screens under load decide and send, free of widgets: the power check before
// the discharge, the discharge verdict, one battery sample and the test log of the samples.
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ZVSystemKitBatteryReport;

namespace BatteryLoadRules {

inline constexpr int kDischargeDuration = 300;     // seconds of load
inline constexpr double kMinimumBatteryLevel = 80.0; // per cent of the maximum capacity, to exceed
inline constexpr double kPassThreshold = 10.0;      // most percentage points the load may use
inline constexpr int kDischargeSampleMs = 3000;
inline constexpr int kChargeDuration = 30;          // shown only: the verdict comes a second after Start
inline constexpr int kChargeSampleMs = 1000;

// The charge level in per cent of the maximum capacity; nothing when either is missing or
// negative, or the maximum is 0.
std::optional<double> chargeLevel(const std::optional<qint64> &current, const std::optional<qint64> &maximum);
// True when the time remaining says the machine runs on external power (exactly -2.0).
bool onExternalPower(double timeRemainingEstimate);

// Before the discharge: a level above the minimum on battery power starts the load; on external
// power the adapter must be unplugged; a level at or below the minimum (or none) needs charging.
enum class PowerCheck { startLoad, unplug, charge };
PowerCheck powerCheck(const std::optional<double> &level, double timeRemainingEstimate,
                      double minimumLevel = kMinimumBatteryLevel);

// The share of the maximum capacity used since the start, in percentage points; nothing when no
// start capacity was taken or a capacity is missing.
std::optional<double> usedShare(const std::optional<qint64> &startCapacity, const std::optional<qint64> &currentCapacity,
                                const std::optional<qint64> &maximumCapacity);
// Passes when the used share is at most the threshold (a battery that gained charge passes); no
// share (no sample was taken) fails.
bool dischargePasses(const std::optional<double> &usedShare, double threshold = kPassThreshold);

// One battery sample: "Capacity", "Current", "Voltage", "Temperature", "Power" as the report holds
// them and "Date".
QVariantMap sample(const ZVSystemKitBatteryReport &report, const QDateTime &at);

// The test log of the samples (request type 15): EXAM "Battery_Test", RESULT 0, the serial
// number, the exam token and the log entry itself (EXAM "Battery_Log", RESULT 0, REASON "",
// DATA [{"Battery_Log": samples}]). RESULT is 0 after a pass as after a fail: the verdict travels
// in the result mark.
QVariantMap testLogBody(const QVariantList &samples, const QString &serialNumber, const QString &examToken);

} // namespace BatteryLoadRules
