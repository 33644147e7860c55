#pragma once
// The Bluetooth controller's power state (the controller power-state preference functions).
// Its registry entries are read through the registry.
#include <optional>

namespace platform {

class BluetoothController
{
public:
    virtual ~BluetoothController() = default;
    // Nothing when the machine has no Bluetooth controller.
    virtual std::optional<bool> powerState() const = 0;
    // Whether the change was made.
    virtual bool setPowerState(bool on) = 0;
};

BluetoothController &bluetoothController();

} // namespace platform
