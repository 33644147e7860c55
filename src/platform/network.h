#pragma once
// Network facts beside the Wi-Fi interface: the interface-address list (getifaddrs) and the
// reachability of a host by name (SystemConfiguration). Both may be asked from any thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

// One entry of the interface-address list: the interface's name, whether it is up (IFF_UP), the
// address family (AF_INET, AF_INET6) and the address in network byte order (4 or 16 bytes).
struct InterfaceAddress
{
    QString name;
    bool up = false;
    int family = 0;
    QByteArray address;
};
// The list, in the system's order; nothing when it cannot be read.
std::optional<QList<InterfaceAddress>> interfaceAddresses();

// Reachability flags (SCNetworkReachabilityFlags) the program tests.
namespace ReachabilityFlag {
inline constexpr quint32 transientConnection = 1u << 0;
inline constexpr quint32 reachable = 1u << 1;
inline constexpr quint32 connectionRequired = 1u << 2;
} // namespace ReachabilityFlag

struct ReachabilityAnswer
{
    bool referenceMade = false; // SCNetworkReachabilityCreateWithName gave a reference
    bool flagsRead = false;     // SCNetworkReachabilityGetFlags succeeded
    quint32 flags = 0;
};
// Makes a reachability reference for the host name (ASCII), reads its flags and releases it.
// Blocks while the name is looked up.
ReachabilityAnswer reachabilityOfHost(const QByteArray &hostName);

} // namespace platform
