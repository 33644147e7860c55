// Interface addresses, host reachability, location services and the system settings pages of the
// simulated Mac.
#include "platform/host.h"
#include "platform/location.h"
#include "platform/network.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

#include <QHostAddress>
#include <QtEndian>

#include <sys/socket.h>

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

template<class F>
auto onState(F f)
{
    return Machine::instance().with([&](MachineState &s) { return f(s); });
}

class SimLocationManager final : public LocationManager
{
public:
    bool locationServicesEnabled() const override
    {
        return onState([](MachineState &s) { return s.location.servicesEnabled; });
    }
    int authorizationStatus() const override
    {
        return onState([](MachineState &s) { return s.location.authorization; });
    }
    void requestWhenInUseAuthorization() override
    {
        onState([](MachineState &s) { ++s.location.whenInUseRequests; });
    }
    std::optional<LocationFix> userLocation() const override
    {
        return onState([](MachineState &s) -> std::optional<LocationFix> {
            const int status = s.location.authorization;
            if (!s.location.servicesEnabled
                || (status != locationAuthorizedAlways && status != locationAuthorizedWhenInUse))
                return std::nullopt;
            return s.location.fix;
        });
    }
};

} // namespace

std::optional<QList<InterfaceAddress>> interfaceAddresses()
{
    return onState([](MachineState &s) -> std::optional<QList<InterfaceAddress>> {
        if (s.failures.contains(QStringLiteral("network.interfaces")))
            return std::nullopt;
        return s.interfaces;
    });
}

ReachabilityAnswer reachabilityOfHost(const QByteArray &hostName)
{
    return onState([&](MachineState &s) {
        s.reachabilityHosts.append(QString::fromLatin1(hostName));
        ReachabilityAnswer answer;
        if (hostName.isEmpty() || s.failures.contains(QStringLiteral("reachability.create")))
            return answer;
        answer.referenceMade = true;
        if (s.reachabilityFlags) {
            answer.flagsRead = true;
            answer.flags = *s.reachabilityFlags;
        }
        return answer;
    });
}

LocationManager &locationManager()
{
    static SimLocationManager instance;
    return instance;
}

void openSystemSettings(const QString &address)
{
    onState([&](MachineState &s) { s.settingsOpened.append(address); });
}

namespace sim {

void setWifiScan(const QList<ScannedNetwork> &networks, const QString &error)
{
    onState([&](MachineState &s) {
        s.wifiScan = networks;
        s.wifiScanError = error;
    });
}

InterfaceAddress interfaceAddress(const QString &name, const QString &address, bool up)
{
    const QHostAddress host(address);
    InterfaceAddress entry{name, up, 0, {}};
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = qToBigEndian(host.toIPv4Address());
        entry.family = AF_INET;
        entry.address = QByteArray(reinterpret_cast<const char *>(&v4), 4);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = host.toIPv6Address();
        entry.family = AF_INET6;
        entry.address = QByteArray(reinterpret_cast<const char *>(v6.c), 16);
    }
    return entry;
}

void setInterfaceAddresses(const std::optional<QList<InterfaceAddress>> &addresses)
{
    onState([&](MachineState &s) { s.interfaces = addresses; });
}

void setReachabilityFlags(const std::optional<quint32> &flags)
{
    onState([&](MachineState &s) { s.reachabilityFlags = flags; });
}

QStringList reachabilityQueries()
{
    return onState([](MachineState &s) { return s.reachabilityHosts; });
}

void setLocationServicesEnabled(bool enabled)
{
    onState([&](MachineState &s) { s.location.servicesEnabled = enabled; });
}

void setLocationAuthorization(int status)
{
    onState([&](MachineState &s) { s.location.authorization = status; });
}

void setUserLocation(const std::optional<LocationFix> &fix)
{
    onState([&](MachineState &s) { s.location.fix = fix; });
}

int whenInUseAuthorizationRequests()
{
    return onState([](MachineState &s) { return s.location.whenInUseRequests; });
}

QStringList openedSystemSettings()
{
    return onState([](MachineState &s) { return s.settingsOpened; });
}

} // namespace sim
} // namespace platform
