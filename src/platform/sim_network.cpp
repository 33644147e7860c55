// Interface addresses and host reachability of the simulated Mac.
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

} // namespace sim
} // namespace platform
