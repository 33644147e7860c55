#pragma once
// The HID event system client: services matched by primary usage page and usage, their
// properties ("Product") and their current temperature event (event type 15).
#include <QList>
#include <QVariant>
#include <optional>

namespace platform {

using HidServiceId = quint64;

class HidEventSystem
{
public:
    virtual ~HidEventSystem() = default;
    // The services whose "PrimaryUsagePage" and "PrimaryUsage" match (temperature sensors of
    // Apple silicon: 0xFF00 and 5); nothing when the client gives no service list at all.
    virtual std::optional<QList<HidServiceId>> services(int usagePage, int usage) const = 0;
    virtual QVariant serviceProperty(HidServiceId service, const QString &key) const = 0;
    // The temperature level of the service's current temperature event, in degrees Celsius;
    // nothing when the service has no such event.
    virtual std::optional<double> temperatureEvent(HidServiceId service) const = 0;
};

HidEventSystem &hidEventSystem();

} // namespace platform
