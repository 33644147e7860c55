#pragma once
// The port and device watcher: USB host controllers and devices (present and attached later),
// the internal keyboard behind the SPI controller and its layout type, and the Thunderbolt IP
// network interfaces. Results go into the application state (USBdeviceArray,
// ThunderboltdeviceArray, KeyboardType, KeyboardProductID), each pass followed by
// "USBdeviceUpdated" or "ThunderboltDeviceUpdated".
#include "platform/registry.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// Keyboard layout types.
enum KeyboardLayoutType : int { kKeyboardANSI = 0, kKeyboardJIS = 1, kKeyboardISO = 2 };
inline constexpr quint32 kAppleVendorId = 0x05AC;

// The layout of an Apple keyboard by its product number (0 for other vendors and unknown
// products).
int keyboardTypeForProduct(quint32 vendorId, quint32 productId);

// The USB device record of a registry entry: "deviceName", "productID", "vendorID",
// "locationID" (as "0x%lx"), "portNum" ("%ld") and "builtIn" ("YES" when "Built-In" is 1).
QVariantMap usbDeviceRecord(const QString &entryName, const QVariantMap &properties);

// The working record of one network interface during the Thunderbolt scan.
struct InterfaceModel
{
    QString interfaceName;
    QString interfaceType;
    QString macAddress;
    QString ioLocation;
    bool connectedStatus = false;
    // {"interfaceType", "interfaceName", "connectStatus" ("YES"/"NO"), "macAddress"}
    QVariantMap record() const;
};
// Six upper-case hexadecimal pairs joined by ":" from the first six bytes; empty when fewer.
QString macAddressText(const QByteArray &bytes);

class GetSerialPortInfo : public QObject
{
    Q_OBJECT
public:
    explicit GetSerialPortInfo(QObject *parent = nullptr);
    ~GetSerialPortInfo() override;

    // Registers for services matching `matching` (present now and attached later) and records
    // the ones present now.
    void detectUSBwithMatchingDict(const platform::Matching &matching);
    // Records every service not yet in USBdeviceArray, reads keyboards among them, and posts
    // "USBdeviceUpdated" once.
    static void USBdetectionCtoObjectC(const QList<platform::EntryId> &services);

    // Reads the internal keyboard behind each SPI controller.
    void getHSSPIControllerKeyboard();
    // The keyboard type; for the Apple vendor it also records the product number.
    static int keyboardTypeForDevice(quint32 vendorId, quint32 productId);

    // Registers for Ethernet interfaces and scans them at once; a later attach scans again.
    void monitorThunderboltConnection();
    // Appends a record for every Thunderbolt IP interface not yet listed and posts
    // "ThunderboltDeviceUpdated" once.
    static void ThunderboltDetectionCtoObjectC();

    // The SPI controller examined last and its ancestors' property dictionaries.
    QVariantList serialPortArray() const { return m_serialPortArray; }

private:
    QVariantList m_serialPortArray;
    QList<platform::RegistryNotificationId> m_usbNotifications;
    platform::RegistryNotificationId m_thunderboltNotification = 0;
};

// Force Touch trackpads among the HID devices made by Apple.
class ForceTouchDetect
{
public:
    static bool isForceTouchCapable();
    static bool containsForceTouchDevice(const QList<platform::EntryId> &services);
};
