/*
 * Reads the hardware registry, through platform::registry(), for USB devices, the keyboard behind
 * the SPI controller, Thunderbolt network interfaces and force-touch devices. The USB and
 * Thunderbolt scans turn each registry entry into a string map, merge it by value into the list
 * kept on AppDelegate, store the list back and post a NotificationCenter notice. Keyboard entries
 * also set the delegate's keyboard type, chosen from the vendor and product IDs. GetSerialPortInfo
 * registers first-match notifications that rerun the same scans when devices appear, and removes
 * those registrations in its destructor.
 */
#include "probes/serial_port_info.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"

#include <QSet>

#include <cstdio>

namespace {
// These are product IDs inside the known ranges that report ISO or JIS; any other known ID is
// treated as ANSI.
const QSet<quint32> kIsoProducts = {0x20F, 0x215, 0x218, 0x21B, 0x21E, 0x224, 0x22A, 0x231, 0x237,
                                    0x240, 0x243, 0x246, 0x24A, 0x24D, 0x250, 0x253, 0x291};
const QSet<quint32> kJisProducts = {0x216, 0x219, 0x21C, 0x21F, 0x221, 0x222, 0x225, 0x22B,
                                    0x232, 0x238, 0x241, 0x244, 0x247, 0x254, 0x292};

bool isKnownProduct(quint32 product)
{
    // Every ID in the two sets lies inside these ranges, so an ID outside them is ANSI without any
    // set look-up.
    return (product >= 0x200 && product <= 0x26A) || (product >= 0x290 && product <= 0x292);
}

void log1(const QString &message) { QuenvoLogSender::sharedInstance().addLog(message, 1u); }
void log3(const QString &message) { QuenvoLogSender::sharedInstance().addLog(message, 3u); }

// Prints lowercase hex without padding; a missing property converts to 0 and gives "0x0".
QString hexText(const QVariant &value) { return QStringLiteral("0x%1").arg(value.toULongLong(), 0, 16); }

// A registry number read as a signed 32-bit value, 0 when missing.
qint32 signed32(const QVariant &value) { return value.isValid() ? qint32(value.toLongLong()) : 0; }
} // namespace

int keyboardTypeForProduct(quint32 vendorId, quint32 productId)
{
    // The vendor must match and the ID must be in range before the sets are consulted. ISO is
    // tested before JIS.
    if (vendorId != kAppleVendorId || !isKnownProduct(productId))
        return kKeyboardANSI;
    if (kIsoProducts.contains(productId))
        return kKeyboardISO;
    if (kJisProducts.contains(productId))
        return kKeyboardJIS;
    return kKeyboardANSI;
}

QVariantMap usbDeviceRecord(const QString &entryName, const QVariantMap &properties)
{
    // builtIn is "YES" only for a present value equal to 1, and a missing PortNum gives "0".
    // Records compare by value, so two entries with identical fields count as one device when
    // lists are merged.
    const QVariant builtIn = properties.value(QStringLiteral("Built-In"));
    return {
        {QStringLiteral("deviceName"), entryName},
        {QStringLiteral("productID"), hexText(properties.value(QStringLiteral("idProduct")))},
        {QStringLiteral("vendorID"), hexText(properties.value(QStringLiteral("idVendor")))},
        {QStringLiteral("locationID"), hexText(properties.value(QStringLiteral("locationID")))},
        {QStringLiteral("portNum"), QString::number(properties.value(QStringLiteral("PortNum")).toLongLong())},
        {QStringLiteral("builtIn"),
         QLatin1String(builtIn.isValid() && builtIn.toLongLong() == 1 ? "YES" : "NO")},
    };
}

QString macAddressText(const QByteArray &bytes)
{
    if (bytes.size() < 6)
        return {};
    QStringList pairs;
    // The quint8 cast keeps bytes at or above 0x80 from printing as negative. Each byte becomes
    // two upper-case digits, so 0x0a 0x1b give "0A:1B"; bytes past the sixth are ignored.
    for (int i = 0; i < 6; ++i)
        pairs.append(QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(':'));
}

QVariantMap InterfaceModel::record() const
{
    return {{QStringLiteral("interfaceType"), interfaceType},
            {QStringLiteral("interfaceName"), interfaceName},
            {QStringLiteral("connectStatus"), QLatin1String(connectedStatus ? "YES" : "NO")},
            {QStringLiteral("macAddress"), macAddress}};
}

// ---- GetSerialPortInfo ----

GetSerialPortInfo::GetSerialPortInfo(QObject *parent) : QObject(parent) {}

GetSerialPortInfo::~GetSerialPortInfo()
{
    // Removes every USB registration made by detectUSBwithMatchingDict, and the current
    // Thunderbolt one.
    for (platform::RegistryNotificationId id : m_usbNotifications)
        platform::registry().removeNotification(id);
    if (m_thunderboltNotification)
        platform::registry().removeNotification(m_thunderboltNotification);
}

void GetSerialPortInfo::detectUSBwithMatchingDict(const platform::Matching &matching)
{
    QList<platform::EntryId> existing;
    // The handler captures nothing and reaches the delegate through static calls, so it behaves
    // the same for the initial list and for later notifications.
    const auto handler = [](const QList<platform::EntryId> &services) {
        log1(QStringLiteral("USBisAttached"));
        USBdetectionCtoObjectC(services);
    };
    m_usbNotifications.append(platform::registry().addNotification(
        platform::RegistryNotification::FirstMatch, matching, this, handler, &existing));
    // Entries already present come back in existing and are scanned at once; later matches arrive
    // through the notification. Each call adds one more registration.
    handler(existing);
}

void GetSerialPortInfo::USBdetectionCtoObjectC(const QList<platform::EntryId> &services)
{
    AppDelegate *delegate = AppDelegate::shared();
    // The list is read from the delegate, extended, and written back at the end, so earlier
    // records stay and a repeated device is not added twice.
    QVariantList devices = delegate ? delegate->USBdeviceArray() : QVariantList();
    const platform::Registry &registry = platform::registry();
    for (platform::EntryId service : services) {
        const QString name = registry.name(service);
        const QVariantMap properties = registry.properties(service).value_or(QVariantMap());
        const QVariantMap record = usbDeviceRecord(name, properties);
        if (!devices.contains(record))
            devices.append(record);
        // Any entry whose name contains "Keyboard", in any case, sets the delegate's keyboard
        // type; when several do, the last one wins.
        if (name.contains(QLatin1String("Keyboard"), Qt::CaseInsensitive)) {
            log1(QStringLiteral("KeyboardProductID: %1").arg(record.value(QStringLiteral("productID")).toString()));
            // signed32 truncates the value to 32 bits, and the cast back to quint32 keeps the same
            // bits, so a value stored as negative still compares as the unsigned ID.
            const quint32 vendor = quint32(signed32(properties.value(QStringLiteral("idVendor"))));
            const quint32 product = quint32(signed32(properties.value(QStringLiteral("idProduct"))));
            const int type = keyboardTypeForDevice(vendor, product);
            if (delegate)
                delegate->setKeyboardType(type);
            log1(QStringLiteral("Keyboard vendorID = %1, productID = %2").arg(vendor).arg(product));
            log1(QStringLiteral("ltype = %1").arg(type));
            log1(QStringLiteral("testDelegate.KeyboardType: %1").arg(type));
        }
    }
    if (delegate)
        delegate->setUSBdeviceArray(devices);
    NotificationCenter::defaultCenter().post(QStringLiteral("USBdeviceUpdated"));
}

void GetSerialPortInfo::getHSSPIControllerKeyboard()
{
    const platform::Registry &registry = platform::registry();
    QList<platform::EntryId> controllers;
    // On failure, the keyboard type set by the USB scan is left as it was.
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("AppleHSSPIController")),
                                  controllers)
        != platform::kIoReturnSuccess) {
        TESSIV_CONSOLE(QStringLiteral("Failed to find HSSPIControllerKeyboard"));
        log3(QStringLiteral("Failed to find HSSPIControllerKeyboard"));
        return; // the keyboard type stays as the USB walk set it
    }
    for (platform::EntryId controller : controllers) {
        QVariantList chain;
        // The chain runs from the controller up through each parent until kNoEntry, with the
        // controller first.
        for (platform::EntryId entry = controller; entry != platform::kNoEntry; entry = registry.parent(entry))
            chain.append(registry.properties(entry).value_or(QVariantMap()));
        // Overwritten for each controller, so after the loop it holds the chain of the last one.
        m_serialPortArray = chain;
        // Each child sets the keyboard type, so the last child of the last controller decides it.
        for (platform::EntryId child : registry.children(controller)) {
            const QVariantMap properties = registry.properties(child).value_or(QVariantMap());
            const qint32 vendor = signed32(properties.value(QStringLiteral("idVendor")));
            const qint32 product = signed32(properties.value(QStringLiteral("idProduct")));
            log1(QStringLiteral("KeyboardProductID: %1").arg(product));
            log1(QStringLiteral("Keyboard vendorID = %1, productID = %2").arg(quint32(vendor)).arg(quint32(product)));
            const int type = keyboardTypeForDevice(quint32(vendor), quint32(product));
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->setKeyboardType(type);
            TESSIV_CONSOLE(QStringLiteral("child properties: %1 vendor: %2 product: %3")
                               .arg(QVariant(properties).toString())
                               .arg(vendor)
                               .arg(product));
        }
        TESSIV_CONSOLE(QStringLiteral("serialPortArray: %1 entries").arg(m_serialPortArray.size()));
    }
}

int GetSerialPortInfo::keyboardTypeForDevice(quint32 vendorId, quint32 productId)
{
    // The product ID is stored on the delegate only for the expected vendor, and before the range
    // check, so an unknown product is still recorded.
    if (vendorId != kAppleVendorId) {
        TESSIV_CONSOLE(QStringLiteral("Not Apple Keyboard!"));
        return kKeyboardANSI;
    }
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setKeyboardProductID(int(productId));
    if (!isKnownProduct(productId)) {
        TESSIV_CONSOLE(QStringLiteral("Unknown Keyboard Type!"));
        return kKeyboardANSI;
    }
    // keyboardTypeForProduct repeats the vendor and range tests; the early returns above only add
    // console messages.
    const int type = keyboardTypeForProduct(vendorId, productId);
    TESSIV_CONSOLE(QStringLiteral("Keyboard Type: %1").arg(type));
    return type;
}

void GetSerialPortInfo::monitorThunderboltConnection()
{
    if (m_thunderboltNotification) // a refresh replaces the earlier registration
        platform::registry().removeNotification(m_thunderboltNotification);
    m_thunderboltNotification = platform::registry().addNotification(
        platform::RegistryNotification::FirstMatch,
        platform::Matching::ofClass(QStringLiteral("IOEthernetInterface")), this,
        [](const QList<platform::EntryId> &) { ThunderboltDetectionCtoObjectC(); });
    // The scan also runs once right away, for interfaces already present.
    ThunderboltDetectionCtoObjectC();
}

void GetSerialPortInfo::ThunderboltDetectionCtoObjectC()
{
    const platform::Registry &registry = platform::registry();
    AppDelegate *delegate = AppDelegate::shared();
    // As in the USB scan, the delegate's list is extended and stored back.
    QVariantList records = delegate ? delegate->ThunderboltdeviceArray() : QVariantList();
    QList<platform::EntryId> interfaces;
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IOEthernetInterface")),
                                  interfaces)
        != platform::kIoReturnSuccess) {
        log3(QStringLiteral("IOEthernetInterface look-up failed"));
        // A failed look-up counts as no interfaces, so the stored list is written back unchanged
        // and the notice is still posted.
        interfaces.clear();
    }
    for (platform::EntryId interface : interfaces) {
        InterfaceModel model;
        // The parent is the controller whose IOModel, MAC address, link status and BSD name are
        // read below.
        const platform::EntryId controller = registry.parent(interface);
        if (controller == platform::kNoEntry) {
            std::printf("IORegistryEntryGetParentEntry returned 0x%08x\n", platform::kIoReturnNoDevice);
            std::fflush(stdout);
            continue;
        }
        const auto properties = registry.properties(interface);
        if (!properties)
            continue;
        const QVariant ioModel = registry.property(controller, QStringLiteral("IOModel"));
        // Only a string IOModel sets the type. Any other IOModel leaves the type empty, and the
        // interface is then skipped as not "ThunderboltIP".
        if (ioModel.typeId() == QMetaType::QString) {
            model.interfaceType = ioModel.toString();
            model.ioLocation = properties->value(QStringLiteral("IOLocation")).toString();
        }
        if (model.interfaceType != QLatin1String("ThunderboltIP"))
            continue;
        model.macAddress = macAddressText(registry.property(controller, QStringLiteral("IOMACAddress")).toByteArray());
        const QVariant link = registry.property(controller, QStringLiteral("IOLinkStatus"));
        // The status is written only when IOLinkStatus is present and non-zero, and it is true
        // only for exactly 3; otherwise the model's default stays.
        if (link.isValid() && link.toLongLong() != 0)
            model.connectedStatus = link.toLongLong() == 3;
        model.interfaceName = registry.searchProperty(controller, QStringLiteral("BSD Name")).toString();
        // ioLocation is read but is not part of the record, so it plays no part in the duplicate
        // test.
        const QVariantMap record = model.record();
        if (!records.contains(record)) // a later attach rescans: list each interface once
            records.append(record);
    }
    if (delegate)
        delegate->setThunderboltdeviceArray(records);
    NotificationCenter::defaultCenter().post(QStringLiteral("ThunderboltDeviceUpdated"));
}

// ---- ForceTouchDetect ----

namespace {
bool forceSupported(const QVariantMap &properties)
{
    const QVariant multitouch = properties.value(QStringLiteral("DefaultMultitouchProperties"));
    // The property must be a map; a missing property or one of another type means no force
    // support.
    return multitouch.typeId() == QMetaType::QVariantMap
           && multitouch.toMap().value(QStringLiteral("ForceSupported")).toBool();
}
} // namespace

bool ForceTouchDetect::isForceTouchCapable()
{
    // Only HID devices whose Manufacturer is "Apple Inc." are matched. A failed look-up reports
    // the machine as force-touch capable.
    platform::Matching matching = platform::Matching::ofClass(QStringLiteral("IOHIDDevice"));
    matching.properties.insert(QStringLiteral("Manufacturer"), QStringLiteral("Apple Inc."));
    QList<platform::EntryId> devices;
    if (platform::registry().matchingServices(matching, devices) != platform::kIoReturnSuccess)
        return true;
    return containsForceTouchDevice(devices);
}

// Depth-first: each device is tested, then its children recursively, stopping at the first one
// that reports force support; an empty list gives false.
bool ForceTouchDetect::containsForceTouchDevice(const QList<platform::EntryId> &services)
{
    const platform::Registry &registry = platform::registry();
    for (platform::EntryId service : services) {
        if (forceSupported(registry.properties(service).value_or(QVariantMap())))
            return true;
        if (containsForceTouchDevice(registry.children(service)))
            return true;
    }
    return false;
}
