#pragma once
// The machine inventory that the sign-in request carries: a plain function of the facts the
// launch gathered (device information, disks and SMART states, USB devices, Bluetooth, display,
// battery, camera, Wi-Fi, clock), so the body is tested without the machine.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <optional>

struct InventoryFacts
{
    // The program.
    QString bundleIdentifier;
    QString appVersion; // CFBundleShortVersionString
    QString entranceCode;

    // The device-information object.
    QString sysName, sysOSVersion, sysSerialNumber, sysUUID, sysModelID;
    QString sysProcessorName, sysProcessorSpeed;
    QString sysPhysicalMemory; // whole GiB as text
    qint64 sysProcessorCount = 0;
    int cpuCount = 0;
    qint64 l1dCacheSize = -1, l1iCacheSize = -1, l2CacheSize = -1, l3CacheSize = -1;
    qint64 pageSize = -1; // hw.pagesize
    int resolutionWidth = 0, resolutionHeight = 0, ppi = 0;
    int produceYear = 0; // 0: unknown
    std::optional<int> produceWeek;
    std::optional<QString> produceLocation;
    QString graphicCardModelName;
    QVariant graphicCardMemory; // invalid when unknown
    QVariantList graphicCardInfoArray;
    QStringList monitorArray;
    QStringList dimmSpeeds, dimmTypes, dimmSlotNames, dimmManufacturers, dimmPartNumbers;

    // Disks: per-disk lists of the disk-information object, per-volume [available, total].
    QStringList hardDriveModel, hardDriveSerialNumber, hardDriveMediumType, hardDriveBsdName;
    QVariantList diskUtilityCapacity;
    QVariantList hardDriveCapacity;
    QVariantList diskSmart; // one-entry maps {BSD name: status}

    // The delegate's hardware facts.
    QVariantList usbDevices; // records with deviceName, productID, vendorID
    std::optional<QVariantMap> bluetoothDict;
    std::optional<QVariantMap> displayInfoDict;

    // Battery (the sign-in screen's report and the one made for this sign-in).
    QString batterySerial;
    QString batteryManufacturer;
    std::optional<QDate> batteryManufactureDate;

    // The default camera ("" when there is none).
    QString cameraName, cameraModelID, frontCameraID;

    bool hasPassword = false;
    bool iCloudAvailable = false;

    // The default Wi-Fi interface.
    bool hasWifiInterface = false;
    std::optional<QString> wifiSSID;
    QString wifiHardwareAddress;
    int wifiRSSI = 0;

    // Clock.
    QDateTime signInTime;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QString timeZoneAbbreviation;
    qint64 uptime = -1;       // seconds since boot
    qint64 lastBootTime = -1; // seconds since 1970
};

namespace SignInInventory {

// The whole sign-in body (nine top-level keys).
QVariantMap buildLoginParameters(const InventoryFacts &facts);

// Parts of the body, for the log lines and for tests.
QVariantMap deviceInfo(const InventoryFacts &facts);
QVariantList extraInfo(const InventoryFacts &facts);
QVariantMap serialInfo(const InventoryFacts &facts);
QVariantMap pcDevicesInfo(const InventoryFacts &facts);
QVariantList diskRecords(const InventoryFacts &facts);

// The controller address of a Bluetooth description (profiler or registry form); "" without one.
QString bluetoothAddress(const std::optional<QVariantMap> &bluetoothDict);
// Vendor and product from a camera model ID "... VendorID_<v> ProductID_<p>"; nothing when either
// marker is missing.
std::optional<std::pair<QString, QString>> cameraVendorProduct(const QString &modelID);
// "yyyy/MM/dd HH:mm" in the given zone.
QString minuteText(const QDateTime &time, const QTimeZone &zone);

// Gathers the facts from the application state and the machine. Main thread.
InventoryFacts collectFacts(const QString &entranceCode);

} // namespace SignInInventory
