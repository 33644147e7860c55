#pragma once
// One Bluetooth device inquiry of the Bluetooth test: made at a test's start, it makes the
// delegate's device list new and empty, runs a 14-second inquiry, appends each device found and
// posts "bluetoothArrayUpdated" (userInfo "deviceAdded": true), "deviceInquiryStarted" and, after
// a last "bluetoothArrayUpdated", "deviceInquiryComplete".
#include "platform/bluetooth.h"

#include <QObject>
#include <memory>

class BluetoothInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int kInquirySeconds = 14;

    explicit BluetoothInfo(QObject *parent = nullptr);
    ~BluetoothInfo() override;

    void stopInquirer();

    // What the list shows of a device: its name, or its address when it told none.
    static QString listName(const platform::BluetoothDeviceInfo &device);
    // Appends one name to the delegate's device list (when the list exists) and posts
    // "bluetoothArrayUpdated" as a new device.
    static void appendDevice(const QString &name);
    // The developer print-out of the Wi-Fi interface's address and the two addresses beside it.
    static void doMacTest();

private:
    void deviceInquiryStarted();
    void deviceInquiryDeviceFound(const platform::BluetoothDeviceInfo &device);
    void deviceInquiryComplete();
    QString inquiryText() const;

    std::unique_ptr<platform::BluetoothDeviceInquiry> m_inquirer;
};
