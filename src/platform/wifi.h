#pragma once
// The default Wi-Fi interface (CoreWLAN).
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

class Wifi
{
public:
    virtual ~Wifi() = default;
    // Nothing when the machine has no Wi-Fi interface.
    virtual std::optional<WifiInterfaceInfo> defaultInterface() const = 0;
};

Wifi &wifi();

} // namespace platform
