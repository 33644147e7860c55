#pragma once
// The default Wi-Fi interface (CoreWLAN).
#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct WifiInterfaceInfo
{
    QString interfaceName; // "en0"
    bool powerOn = false;
    std::optional<QString> ssid;            // nothing when not associated
    std::optional<QString> hardwareAddress; // "8c:85:90:1a:2b:3c"
    int rssi = 0;                           // dBm; 0 when not associated
    double transmitRate = 0;                // Mbit/s
    quint32 transmitPower = 0;              // mW
};

// A network a scan found: its name, or nothing for a network that does not give one.
using ScannedNetwork = std::optional<QString>;

class Wifi
{
public:
    virtual ~Wifi() = default;
    // Nothing when the machine has no Wi-Fi interface.
    virtual std::optional<WifiInterfaceInfo> defaultInterface() const = 0;
    // Scans the default interface for networks in range, with no name filter, in the order the
    // scan gives them. Blocks while it scans; may be called from any thread. A failed scan gives
    // no networks and its error's description in `error`.
    virtual QList<ScannedNetwork> scanForNetworks(QString *error = nullptr) const = 0;
};

Wifi &wifi();

} // namespace platform
