#pragma once
// Power sources (the IOPS functions). The battery's own registry entry ("IOPMPowerSource",
// class AppleSmartBattery) is read through the registry.
#include <QList>
#include <QVariantMap>
#include <optional>

namespace platform {

inline constexpr double kTimeRemainingUnlimited = -2.0; // on external power
inline constexpr double kTimeRemainingUnknown = -1.0;   // still being computed

class PowerSources
{
public:
    virtual ~PowerSources() = default;
    // IOPSGetTimeRemainingEstimate: seconds, or one of the two constants above.
    virtual double timeRemainingEstimate() const = 0;
    // One description per power source ("Is Charging", "Power Source State", "Current Capacity",
    // ...); empty on a desktop.
    virtual QList<QVariantMap> powerSourceDescriptions() const = 0;
    // IOPSCopyExternalPowerAdapterDetails; nothing when no adapter is attached.
    virtual std::optional<QVariantMap> externalPowerAdapterDetails() const = 0;
};

PowerSources &powerSources();

} // namespace platform
