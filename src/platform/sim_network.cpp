// Interface addresses and host reachability of the simulated Mac.
#include "platform/network.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

#include <QHostAddress>
#include <QtEndian>

#include <algorithm>
#include <sys/socket.h>

namespace platform {
namespace {

using sim::MachineState;
using sim::onMachine;

// Host names compare without regard to case or a final dot.
QString canonicalHost(QString name)
{
    // Only one final dot is dropped before lowering, so "Host.Example." and "host.example" compare
    // equal, while "a.." becomes "a.".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.toLower();
}

bool resolves(const MachineState &s, const QString &name)
{
    // The wanted name is put in canonical form once, and each resolved host is put in the same
    // form before comparing; an empty resolvedHosts list gives false.
    const QString wanted = canonicalHost(name);
    return std::any_of(s.resolvedHosts.begin(), s.resolvedHosts.end(),
                       [&](const QString &host) { return canonicalHost(host) == wanted; });
}

} // namespace

std::optional<QList<InterfaceAddress>> interfaceAddresses()
{
    return onMachine([](MachineState &s) -> std::optional<QList<InterfaceAddress>> {
        // A configured failure makes the whole listing absent, which is different from a machine
        // that has an empty list of interfaces.
        if (s.failures.contains(QStringLiteral("network.interfaces")))
            return std::nullopt;
        return s.interfaces;
    });
}

ReachabilityAnswer reachabilityOfHost(const QByteArray &hostName)
{
    return onMachine([&](MachineState &s) {
        // Every query is logged before any check, including empty names and failing ones, so
        // reachabilityQueries returns them all in call order.
        s.reachabilityHosts.append(QString::fromLatin1(hostName));
        ReachabilityAnswer answer;
        // Either case returns a default ReachabilityAnswer: no reference made and no flags read.
        if (hostName.isEmpty() || s.failures.contains(QStringLiteral("reachability.create")))
            return answer;
        answer.referenceMade = true;
        // With no flags configured, a reference is made but flagsRead stays false.
        if (s.reachabilityFlags) {
            // A name the name service cannot resolve is read as not reachable (no flags).
            answer.flagsRead = true;
            answer.flags = resolves(s, QString::fromLatin1(hostName)) ? *s.reachabilityFlags : 0;
        }
        return answer;
    });
}

namespace sim {

InterfaceAddress interfaceAddress(const QString &name, const QString &address, bool up)
{
    const QHostAddress host(address);
    // Family 0 and an empty address remain when the text parses as neither IPv4 nor IPv6, for
    // example "".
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

void setReachabilityFlags(const std::optional<quint32> &flags)
{
    onMachine([&](MachineState &s) { s.reachabilityFlags = flags; });
}

void setResolvedHosts(const QStringList &names)
{
    onMachine([&](MachineState &s) { s.resolvedHosts = names; });
}

QStringList reachabilityQueries()
{
    // Reading the log does not clear it.
    return onMachine([](MachineState &s) { return s.reachabilityHosts; });
}

} // namespace sim
} // namespace platform
