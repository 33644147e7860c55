#pragma once
// Bluetooth: the controller's power state (the controller power-state preference functions), its
// paired devices, and device inquiries. The controller's registry entries are read through the
// registry.
#include "platform/io_return.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

// A remote device as the Bluetooth stack describes it.
struct BluetoothDeviceInfo
{
    std::optional<QString> name; // nothing when the device told no name
    QString address;             // "a4-83-e7-11-22-34"
    bool connected = false;
};

class BluetoothController
{
public:
    virtual ~BluetoothController() = default;
    // Nothing when the machine has no Bluetooth controller.
    virtual std::optional<bool> powerState() const = 0;
    // Whether the change was made.
    virtual bool setPowerState(bool on) = 0;
    // The devices paired with this Mac, connected or not.
    virtual QList<BluetoothDeviceInfo> pairedDevices() const = 0;
};

BluetoothController &bluetoothController();

// A device inquiry: once started it reports its start, each device in range that answers, and its
// end (after its length, or when stopped). Signals arrive on the thread that made the inquiry.
class BluetoothDeviceInquiry : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BluetoothDeviceInquiry() override = default;
    // Seconds the inquiry runs once started (the system's default is 10).
    virtual void setInquiryLength(int seconds) = 0;
    virtual IoReturn start() = 0;
    // Ends a running inquiry (it then reports its end as aborted); nothing when none runs.
    virtual IoReturn stop() = 0;

signals:
    void deviceInquiryStarted();
    void deviceInquiryDeviceFound(const platform::BluetoothDeviceInfo &device);
    void deviceInquiryComplete(platform::IoReturn error, bool aborted);
};

std::unique_ptr<BluetoothDeviceInquiry> makeBluetoothDeviceInquiry(QObject *parent = nullptr);

} // namespace platform
