/*
 * Builds the sign-in request body from an InventoryFacts value, and gathers those facts from the
 * running machine. collectFacts fills the struct once from the host, the application delegate's
 * probe objects, the battery report, the default camera, the Wi-Fi interface and the boot clock.
 * buildLoginParameters then passes the same facts to deviceInfo, extraInfo, serialInfo,
 * pcDevicesInfo and diskRecords, each a plain mapping to QVariant maps and lists. Helpers in the
 * anonymous namespace turn missing values into empty texts or zeros rather than failing, so facts
 * left at their defaults still give a body with every key.
 */
#include "service/sign_in_inventory.h"

#include <QLocale>

#include <cmath>
#include <limits>

#include "app/app_delegate.h"
#include "platform/biometrics.h"
#include "platform/camera.h"
#include "platform/host.h"
#include "platform/sysctl.h"
#include "platform/wifi.h"
#include "probes/battery_report.h"
#include "probes/disk_info.h"
#include "probes/get_info.h"
#include "service/quenvo_server_util.h"
#include "shell/string_trimming.h"

namespace SignInInventory {

namespace {

// Reads parallel per-index columns whose lengths can differ: an index past the end yields the
// fallback instead of an out-of-range read.
QString entryOr(const QStringList &list, qsizetype i, const QString &fallback)
{
    return i < list.size() ? list.at(i) : fallback;
}

QString numberOrEmpty(qint64 value)
{
    // Negative means the size is unknown (the struct defaults are -1), which is sent as an empty
    // text rather than "-1".
    return value < 0 ? QString() : QString::number(value);
}

// The first mounted volume's [available, total] texts.
QString firstVolumeField(const InventoryFacts &facts, int field)
{
    // Field 0 is the available text and field 1 the total; with no volume, or a pair too short for
    // the field, the result is empty.
    if (facts.hardDriveCapacity.isEmpty())
        return {};
    const QVariantList pair = facts.hardDriveCapacity.first().toList();
    return field < pair.size() ? pair.at(field).toString() : QString();
}

QVariantMap extra(int id, const QVariant &result)
{
    // Each extra-info entry is a two-key map pairing a numeric id with its value.
    return {{QStringLiteral("EXTRA_ID"), id}, {QStringLiteral("RESULT"), result}};
}

int extraId(const char *key)
{
    // The id arrives as a variant and is converted with toInt, so an id that is not numeric
    // becomes 0.
    return QuenvoServerUtil::getIDOfExtraInfoWithKey(QLatin1String(key)).toInt();
}

// "<year> Week <week>": each part empty when unknown, the whole text empty when both are.
QString weekText(const QString &year, const QString &week)
{
    // Only both parts empty gives ""; year "2021" with no week gives "2021 Week ".
    if (year.isEmpty() && week.isEmpty())
        return {};
    return QStringLiteral("%1 Week %2").arg(year, week);
}

QString mapText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A missing key gives an invalid variant, and both that and a null value become an empty text.
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QString bytesText(const QVariant &value)
{
    // Byte arrays become lower-case hex joined by colons, e.g. bytes 0x0a 0xff give "0a:ff"; any
    // other type uses the variant's own text.
    if (value.typeId() != QMetaType::QByteArray)
        return value.toString();
    return QString::fromLatin1(value.toByteArray().toHex(':'));
}

// The memory text in whole GiB as a number; -1 when it is none.
qint64 memoryGiB(const QString &text)
{
    bool ok = false;
    // Anything that is not a whole number, such as "" or "16.5", fails to parse and gives -1,
    // which shifted32 then turns into "".
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : -1;
}

// A size in larger units as a 32-bit number (GiB -> KiB, KiB of a page); "" when it is missing
// (below 0) or does not fit 32 bits: never a wrapped number.
QVariant shifted32(qint64 value, int bits)
{
    // The bound is the largest value that still fits after the shift. For 20 bits it is 2147483647
    // >> 20 = 2047, so 16 gives 16777216 while 2048 gives "". For 10 bits a page size of 16384
    // gives 16777216.
    if (value < 0 || value > (qint64(std::numeric_limits<qint32>::max()) >> bits))
        return QString();
    return qint32(value << bits);
}

// A disk's exact size in whole decimal gigabytes; 0 when unknown or beyond 64 bits.
qint64 wholeGigabytes(const QVariant &value)
{
    const double gigabytes = value.toDouble();
    if (!std::isfinite(gigabytes) || gigabytes < 0 || gigabytes >= 9.2e18)
        return 0;
    return static_cast<qint64>(gigabytes);
}

} // namespace

QString minuteText(const QDateTime &time, const QTimeZone &zone)
{
    // An invalid time, such as an unknown boot time, gives "" instead of a formatted default date.
    if (!time.isValid())
        return {};
    return time.toTimeZone(zone).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString bluetoothAddress(const std::optional<QVariantMap> &dict)
{
    if (!dict)
        return {};
    // Three description forms are tried in order: controller_properties, then a top-level
    // BluetoothDeviceAddress that may be raw bytes, then local_device_title's general_address.
    // When none is present, the last lookup yields "".
    const QVariantMap controller = dict->value(QStringLiteral("controller_properties")).toMap();
    if (controller.contains(QStringLiteral("controller_address")))
        return controller.value(QStringLiteral("controller_address")).toString();
    if (dict->contains(QStringLiteral("BluetoothDeviceAddress")))
        return bytesText(dict->value(QStringLiteral("BluetoothDeviceAddress")));
    const QVariantMap local = dict->value(QStringLiteral("local_device_title")).toMap();
    return local.value(QStringLiteral("general_address")).toString();
}

std::optional<std::pair<QString, QString>> cameraVendorProduct(const QString &modelID)
{
    static const QString vendorMarker = QStringLiteral("VendorID_");
    static const QString productMarker = QStringLiteral("ProductID_");
    const qsizetype vendorAt = modelID.indexOf(vendorMarker);
    if (vendorAt < 0)
        return std::nullopt;
    const qsizetype vendorStart = vendorAt + vendorMarker.size();
    // The product marker is searched for only after the vendor marker, so a ProductID_ that
    // appears before VendorID_ is not used.
    const qsizetype productAt = modelID.indexOf(productMarker, vendorStart);
    if (productAt < 0)
        return std::nullopt;
    // The vendor is everything between the markers and the product is everything after ProductID_,
    // each passed through trimAllSpaces: "Cam VendorID_1452 ProductID_34068" gives ("1452",
    // "34068").
    const QString vendor = NSStringCategory::trimAllSpaces(modelID.mid(vendorStart, productAt - vendorStart));
    const QString product = NSStringCategory::trimAllSpaces(modelID.mid(productAt + productMarker.size()));
    return std::make_pair(vendor, product);
}

QVariantMap deviceInfo(const InventoryFacts &f)
{
    // An SSID means the interface is joined to a network; without one, the hardware address is
    // sent empty even when it is known.
    const bool joined = f.wifiSSID.has_value();
    return {
        {QStringLiteral("BLUETOOTH_ADDRESS"), bluetoothAddress(f.bluetoothDict)},
        {QStringLiteral("WIFI_ADDRESS"), joined ? f.wifiHardwareAddress : QString()},
        {QStringLiteral("CAPACITY"), firstVolumeField(f, 1)},
        {QStringLiteral("CORE_QUANTITY"), f.sysProcessorCount},
        {QStringLiteral("MANUFACTURER"), QStringLiteral("Apple")},
        {QStringLiteral("MEMORY_CAPACITY"), shifted32(memoryGiB(f.sysPhysicalMemory), 20)},
        {QStringLiteral("PRODUCT_TYPE"), f.sysModelID},
        {QStringLiteral("RESOLUTION"), QStringLiteral("%1*%2*%3")
                                           .arg(f.resolutionWidth)
                                           .arg(f.resolutionHeight)
                                           .arg(f.ppi)},
        {QStringLiteral("SERIAL"), f.sysSerialNumber},
        {QStringLiteral("UDID"), f.sysUUID},
        {QStringLiteral("CPU_CACHE_L1D"), numberOrEmpty(f.l1dCacheSize)},
        {QStringLiteral("CPU_CACHE_L1I"), numberOrEmpty(f.l1iCacheSize)},
        {QStringLiteral("CPU_CACHE_L2"), numberOrEmpty(f.l2CacheSize)},
        {QStringLiteral("CPU_CACHE_L3"), numberOrEmpty(f.l3CacheSize)},
        {QStringLiteral("BATTERY_ID"), f.batterySerial},
        {QStringLiteral("FRONT_CAMERA_ID"), f.frontCameraID},
        {QStringLiteral("SSD_ID"), entryOr(f.hardDriveSerialNumber, 0, QString())},
        {QStringLiteral("CPU_MODEL"), QStringLiteral("%1 %2 Cores").arg(f.sysProcessorName).arg(f.sysProcessorCount)},
    };
}

QVariantList extraInfo(const InventoryFacts &f)
{
    // The display's manufacture year and week come from the optional display description; without
    // it both are empty, and weekText then yields "".
    const QString displayYear = f.displayInfoDict ? mapText(*f.displayInfoDict, QStringLiteral("DisplayYearManufacture")) : QString();
    const QString displayWeek = f.displayInfoDict ? mapText(*f.displayInfoDict, QStringLiteral("DisplayWeekManufacture")) : QString();
    // A negative boot time means sysctl gave none, and the invalid QDateTime then makes minuteText
    // return "".
    const QDateTime boot = f.lastBootTime < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(f.lastBootTime);
    // The entries whose ids are looked up by key come first and the last five use fixed ids; the
    // request list keeps this order. The Wi-Fi signal is 0 without an interface, and the
    // manufacturing date omits a year of 0 or below.
    return {
        extra(extraId("ExtraInfoPhoneName"), f.sysName),
        extra(extraId("ExtraInfoOSVersion"), f.sysOSVersion),
        extra(extraId("ExtraInfoAppBundleID"), f.bundleIdentifier),
        extra(extraId("ExtraInfoAppVersion"), f.appVersion),
        extra(extraId("ExtraInfoTimeZone"), f.timeZoneAbbreviation),
        extra(extraId("ExtraInfoTime"), minuteText(f.signInTime, f.timeZone)),
        extra(extraId("ExtraInfoFreeSpace"), firstVolumeField(f, 0)),
        extra(extraId("ExtraInfoTotalSpace"), firstVolumeField(f, 1)),
        extra(extraId("ExtraInfoiCloud"), f.iCloudAvailable),
        extra(extraId("ExtraInfoLastBoot"), minuteText(boot, f.timeZone)),
        extra(extraId("ExtraInfoBootTime"), f.uptime),
        extra(extraId("ExtraInfoWifiSignal"), f.hasWifiInterface ? f.wifiRSSI : 0),
        extra(extraId("ExtraInfoPasswordConfigured"), f.hasPassword),
        extra(extraId("ExtraInfoWifiSSID"), f.wifiSSID.value_or(QString())),
        extra(extraId("ExtraInfoPageSize"), shifted32(f.pageSize, 10)),
        extra(extraId("ExtraInfoSSDModel"), entryOr(f.hardDriveModel, 0, QString())),
        extra(extraId("ExtraInfoManufacturingDate"),
              weekText(f.produceYear > 0 ? QString::number(f.produceYear) : QString(),
                       f.produceWeek ? QString::number(*f.produceWeek) : QString())),
        extra(extraId("ExtraInfoOrigin"), f.produceLocation.value_or(QString())),
        extra(79, f.sysProcessorName),
        extra(80, f.sysProcessorSpeed),
        extra(81, f.graphicCardModelName),
        extra(82, f.graphicCardMemory.isValid() ? f.graphicCardMemory.toString() : QString()),
        extra(83, weekText(displayYear, displayWeek)),
    };
}

QVariantMap serialInfo(const InventoryFacts &f)
{
    // Repeats five identifiers that deviceInfo also sends, under the same keys, as a separate
    // section of the body.
    return {
        {QStringLiteral("BATTERY_ID"), f.batterySerial},
        {QStringLiteral("FRONT_CAMERA_ID"), f.frontCameraID},
        {QStringLiteral("SSD_ID"), entryOr(f.hardDriveSerialNumber, 0, QString())},
        {QStringLiteral("UDID"), f.sysUUID},
        {QStringLiteral("SERIAL"), f.sysSerialNumber},
    };
}

QVariantMap pcDevicesInfo(const InventoryFacts &f)
{
    // The parameters are in product-then-vendor order, so the camera call below passes the pair's
    // second element before its first.
    const auto ids = [](const QString &product, const QString &vendor) {
        return QVariantMap{{QStringLiteral("PRODUCT_ID"), product}, {QStringLiteral("VENDOR_ID"), vendor}};
    };
    QVariantMap devices;
    // USB records that lack either id are skipped. Records that share a device name replace one
    // another, because insert overwrites an existing key.
    for (const QVariant &entry : f.usbDevices) {
        const QVariantMap record = entry.toMap();
        const QString product = mapText(record, QStringLiteral("productID"));
        const QString vendor = mapText(record, QStringLiteral("vendorID"));
        if (!product.isEmpty() && !vendor.isEmpty())
            devices.insert(mapText(record, QStringLiteral("deviceName")), ids(product, vendor));
    }
    // The camera is inserted after the USB devices, so it replaces a USB entry that has the same
    // name.
    if (const auto camera = cameraVendorProduct(f.cameraModelID))
        devices.insert(f.cameraName, ids(camera->second, camera->first));

    QVariantList memorys;
    const QString unknown = QStringLiteral("unknown");
    // The slot-name column sets how many modules are reported, and a shorter column gives
    // "unknown" at the missing index. Each module also enters DEVICES as Memory_<index>, with its
    // part number as the product and its manufacturer as the vendor.
    for (qsizetype i = 0; i < f.dimmSlotNames.size(); ++i) {
        const QString manufacturer = entryOr(f.dimmManufacturers, i, unknown);
        const QString partNumber = entryOr(f.dimmPartNumbers, i, unknown);
        memorys.append(QVariantMap{
            {QStringLiteral("FREQUENCY"), entryOr(f.dimmSpeeds, i, unknown)},
            {QStringLiteral("TYPE"), entryOr(f.dimmTypes, i, unknown)},
            {QStringLiteral("SLOTS"), f.dimmSlotNames.at(i)},
            {QStringLiteral("MANUFACTURER"), manufacturer},
            {QStringLiteral("PART_NUMBER"), partNumber},
        });
        devices.insert(QStringLiteral("Memory_%1").arg(i), ids(partNumber, manufacturer));
    }

    QVariantList monitors;
    for (const QString &monitor : f.monitorArray)
        monitors.append(monitor);
    // Without a battery manufacture date, the text is "Unknown", capitalised unlike the other
    // fallbacks in this map.
    return {
        {QStringLiteral("DEVICES"), devices},
        {QStringLiteral("MEMORYS"), memorys},
        {QStringLiteral("CPU_COUNT"), f.cpuCount},
        {QStringLiteral("MONITORS"), monitors},
        {QStringLiteral("VIDEO_CARDS"), f.graphicCardInfoArray},
        {QStringLiteral("BATTERY"),
         QVariantMap{{QStringLiteral("MANUFACTURER"), f.batteryManufacturer},
                     {QStringLiteral("MANUFACTURING_DATE"),
                      f.batteryManufactureDate ? f.batteryManufactureDate->toString(QStringLiteral("yyyy/MM/dd"))
                                               : QStringLiteral("Unknown")}}},
    };
}

QVariantList diskRecords(const InventoryFacts &f)
{
    const QString unknown = QStringLiteral("unknown");
    QVariantList records;
    // The model column sets the disk count; the other columns are matched by index, with fallbacks
    // when they are shorter.
    for (qsizetype i = 0; i < f.hardDriveModel.size(); ++i) {
        const QString bsdName = entryOr(f.hardDriveBsdName, i, QStringLiteral("Unknown BSD Name"));
        // One record per disk: the first SMART state found for its BSD name, else "unknown".
        QString smart = unknown;
        // Each entry is read as a map and tested by key, so entries for other disks are skipped. A
        // disk whose BSD name fell back to the placeholder matches nothing and keeps "unknown".
        for (const QVariant &entry : f.diskSmart) {
            const QVariantMap state = entry.toMap();
            if (state.contains(bsdName)) {
                smart = state.value(bsdName).toString();
                break;
            }
        }
        // The capacity is 0 when the capacity column is shorter than the model column or its value
        // is unusable; IS_INTERNAL is 1 for every listed disk.
        records.append(QVariantMap{
            {QStringLiteral("CAPACITY"),
             i < f.diskUtilityCapacity.size() ? wholeGigabytes(f.diskUtilityCapacity.at(i)) : qint64(0)},
            {QStringLiteral("MODEL"), f.hardDriveModel.at(i)},
            {QStringLiteral("SERIAL"), entryOr(f.hardDriveSerialNumber, i, unknown)},
            {QStringLiteral("DISK_TYPE"), entryOr(f.hardDriveMediumType, i, unknown)},
            {QStringLiteral("IS_INTERNAL"), 1},
            {QStringLiteral("IS_SMART"), smart},
        });
    }
    return records;
}

QVariantMap buildLoginParameters(const InventoryFacts &f)
{
    // IMEI carries the serial number, so the same serial appears here, in DEVICE_INFO and in
    // SERIAL_INFO.
    return {
        {QStringLiteral("BUNDLE_ID"), f.bundleIdentifier},
        {QStringLiteral("DEVICE_INFO"), deviceInfo(f)},
        {QStringLiteral("ENTRANCE_CODE"), f.entranceCode},
        {QStringLiteral("IMEI"), f.sysSerialNumber},
        {QStringLiteral("OS"), QStringLiteral("OSX")},
        {QStringLiteral("EXTRA_INFO"), extraInfo(f)},
        {QStringLiteral("SERIAL_INFO"), serialInfo(f)},
        {QStringLiteral("PC_DEVICES_INFO"), pcDevicesInfo(f)},
        {QStringLiteral("DISK_INFO"), diskRecords(f)},
    };
}

InventoryFacts collectFacts(const QString &entranceCode)
{
    InventoryFacts f;
    const platform::Host &host = platform::host();
    f.bundleIdentifier = host.bundleIdentifier();
    f.appVersion = host.bundleShortVersion();
    f.entranceCode = entranceCode;
    // The host's zone identifier may be empty or unknown to Qt; the system zone is then used, so
    // minuteText still gets a usable zone.
    f.timeZone = QTimeZone(host.timeZoneIdentifier().toUtf8());
    if (!f.timeZone.isValid())
        f.timeZone = QTimeZone::systemTimeZone();
    f.timeZoneAbbreviation = host.timeZoneAbbreviation();
    f.iCloudAvailable = host.hasUbiquityIdentityToken();

    // The delegate can be absent, and qobject_cast yields null for an object of another type. In
    // either case the related facts keep their struct defaults: empty texts, -1 sizes and 0
    // counts.
    AppDelegate *app = AppDelegate::shared();
    if (auto *info = app ? qobject_cast<getInfo *>(app->deviceInfo()) : nullptr) {
        f.sysName = info->sysName();
        f.sysOSVersion = info->sysOSVersion();
        f.sysSerialNumber = info->sysSerialNumber();
        f.sysUUID = info->sysUUID();
        f.sysModelID = info->sysModelID();
        f.sysProcessorName = info->sysProcessorName();
        f.sysProcessorSpeed = info->sysProcessorSpeed();
        f.sysPhysicalMemory = info->sysPhysicalMemory();
        f.sysProcessorCount = info->sysProcessorCount();
        f.cpuCount = info->cpuCount();
        f.l1dCacheSize = info->L1dCacheSize();
        f.l1iCacheSize = info->L1iCacheSize();
        f.l2CacheSize = info->L2CacheSize();
        f.l3CacheSize = info->L3CacheSize();
        f.pageSize = info->PageSize();
        f.resolutionWidth = info->ResolutionWidth();
        f.resolutionHeight = info->ResolutionHeight();
        f.ppi = info->PPI();
        f.produceYear = info->ProduceYear();
        f.produceWeek = info->ProduceWeek();
        f.produceLocation = info->ProduceLocation();
        f.graphicCardModelName = info->graphicCardModelName();
        f.graphicCardMemory = info->graphicCardMemory();
        f.graphicCardInfoArray = info->graphicCardInfoArray();
        f.monitorArray = info->monitorArray();
        f.dimmSpeeds = info->dimmSpeedsColumns();
        f.dimmTypes = info->dimmTypesColumns();
        f.dimmSlotNames = info->dimmSlotNamesColumns();
        f.dimmManufacturers = info->dimmManufacturerColumns();
        f.dimmPartNumbers = info->dimmPartNumberColumns();
    }
    if (auto *disks = app ? qobject_cast<getDiskInfo *>(app->diskInfo()) : nullptr) {
        f.hardDriveModel = disks->hardDriveModel();
        f.hardDriveSerialNumber = disks->hardDriveSerialNumber();
        f.hardDriveMediumType = disks->hardDriveMediumType();
        f.hardDriveBsdName = disks->hardDriveBsdName();
        f.diskUtilityCapacity = disks->DiskUtilityCapacity();
        f.hardDriveCapacity = disks->hardDriveCapacity();
    }
    // These four facts come straight from the delegate and stay empty or unset without it.
    if (app) {
        f.diskSmart = app->DiskSMART();
        f.usbDevices = app->USBdeviceArray();
        f.bluetoothDict = app->BluetoothDict();
        f.displayInfoDict = app->DisplayInfoDict();
    }

    // The battery facts are filled only when a report is created; otherwise the serial and
    // manufacturer stay empty and the date stays unset.
    if (auto report = ZVSystemKitBatteryReport::initWithMasterPort(0)) {
        f.batterySerial = report->serial();
        f.batteryManufacturer = report->manufacturer();
        f.batteryManufactureDate = report->manufactureDate();
    }

    // A default camera without a unique ID counts as none, which leaves all three camera texts
    // empty.
    if (const auto camera = platform::cameras().defaultVideoDevice(); camera && !camera->uniqueID.isEmpty()) {
        f.cameraName = camera->localizedName;
        f.cameraModelID = camera->modelID;
        f.frontCameraID = camera->uniqueID;
    }
    f.hasPassword = platform::biometrics().canEvaluatePolicy(platform::AuthPolicy::DeviceOwnerAuthentication).canEvaluate;

    // hasWifiInterface is set whenever an interface exists, even one that reports no SSID; a
    // missing hardware address becomes "".
    if (const auto wifi = platform::wifi().defaultInterface()) {
        f.hasWifiInterface = true;
        f.wifiSSID = wifi->ssid;
        f.wifiHardwareAddress = wifi->hardwareAddress.value_or(QString());
        f.wifiRSSI = wifi->rssi;
    }

    // The sign-in time is taken before the boot time, so uptime is measured against that same
    // instant: boot 1000 and sign-in 4600 give an uptime of 3600. Without kern.boottime, both
    // values stay -1.
    f.signInTime = QDateTime::currentDateTime();
    if (const auto boot = platform::sysctl().integer(QStringLiteral("kern.boottime"))) {
        f.lastBootTime = *boot;
        f.uptime = f.signInTime.toSecsSinceEpoch() - *boot;
    }
    return f;
}

} // namespace SignInInventory
