// The sign-in body built from hand-made facts: formats, missing values and the per-disk records.
#include <gtest/gtest.h>

#include "service/sign_in_inventory.h"

#include <limits>

namespace {

// Builds the baseline facts that every test starts from. Every field not set here keeps its
// default, and MissingFactsAreSentEmpty relies on that to check the empty forms.
InventoryFacts facts()
{
    InventoryFacts f;
    f.entranceCode = QStringLiteral("a1b2c3");
    // Memory is given as text in GiB. The body multiplies it by 1048576, so "16" becomes 16777216.
    f.sysPhysicalMemory = QStringLiteral("16");
    // The page size is multiplied by 1024 for extra 52, so 16384 also gives 16777216.
    f.pageSize = 16384;
    f.sysProcessorName = QStringLiteral("Apple M1 Pro");
    f.sysProcessorCount = 10;
    f.resolutionWidth = 3024;
    f.resolutionHeight = 1964;
    f.ppi = 254;
    f.timeZone = QTimeZone("Europe/Berlin");
    // 08:07 UTC on 5 March is 09:07 in Berlin, which is on UTC+1 before its summer time starts.
    f.signInTime = QDateTime(QDate(2024, 3, 5), QTime(8, 7), QTimeZone::utc());
    return f;
}

// Returns the RESULT of the first EXTRA_INFO entry with the given EXTRA_ID. A missing id records a
// failure and returns an invalid QVariant, so the caller's comparison fails too.
QVariant extraResult(const QVariantMap &body, int id)
{
    for (const QVariant &entry : body.value("EXTRA_INFO").toList())
        if (entry.toMap().value("EXTRA_ID").toInt() == id)
            return entry.toMap().value("RESULT");
    ADD_FAILURE() << "no EXTRA_ID " << id;
    return {};
}

TEST(SignInInventory, NumbersAndTextsTakeTheirFormats)
{
    const QVariantMap body = SignInInventory::buildLoginParameters(facts());
    const QVariantMap device = body.value("DEVICE_INFO").toMap();
    EXPECT_EQ(device.value("MEMORY_CAPACITY").toInt(), 16777216);
    EXPECT_EQ(extraResult(body, 52).toInt(), 16777216);
    // RESOLUTION joins width, height and ppi with '*'. CPU_MODEL appends the processor count and "
    // Cores" to the name.
    EXPECT_EQ(device.value("RESOLUTION").toString(), "3024*1964*254");
    EXPECT_EQ(device.value("CPU_MODEL").toString(), "Apple M1 Pro 10 Cores");
    EXPECT_EQ(extraResult(body, 6).toString(), "2024/03/05 09:07"); // local time of Berlin
    EXPECT_EQ(body.value("ENTRANCE_CODE").toString(), "a1b2c3");
    // These counts fix the body's shape at nine top-level keys, 18 device fields and 23 extras, so
    // an added or dropped field fails here.
    EXPECT_EQ(body.size(), 9);
    EXPECT_EQ(device.size(), 18);
    EXPECT_EQ(body.value("EXTRA_INFO").toList().size(), 23);
}

TEST(SignInInventory, SizesBeyondTheirFieldAreSentEmpty)
{
    // A QString() expectation means the value must go out as empty text, not as a number.
    struct Case
    {
        const char *memoryGiB;
        qint64 pageSize;
        QVariant memory, page;
    };
    // Traced values: 2047 × 1048576 = 2146435072 and 2097151 × 1024 = 2147482624, both below 2^31.
    // 2048 GiB and a page size of 2097152 each give exactly 2^31 = 2147483648, which is past the
    // signed 32-bit maximum, so they are sent empty. Text that is not a number and a page size of
    // -1 are sent empty too.
    const Case cases[] = {
        {"2047", 2097151, 2146435072, 2147482624},     // the largest that fit 32 bits
        {"2048", 2097152, QString(), QString()},       // one more would wrap to a negative number
        {"9999999", std::numeric_limits<qint64>::max(), QString(), QString()},
        {"unknown", -1, QString(), QString()},         // missing facts
    };
    for (const Case &c : cases) {
        // Each case starts from the baseline, so only memory and page size differ between cases.
        InventoryFacts f = facts();
        f.sysPhysicalMemory = QString::fromLatin1(c.memoryGiB);
        f.pageSize = c.pageSize;
        const QVariantMap body = SignInInventory::buildLoginParameters(f);
        EXPECT_EQ(body.value("DEVICE_INFO").toMap().value("MEMORY_CAPACITY"), c.memory) << c.memoryGiB;
        EXPECT_EQ(extraResult(body, 52), c.page) << c.pageSize;
    }
}

TEST(SignInInventory, MissingFactsAreSentEmpty)
{
    const QVariantMap body = SignInInventory::buildLoginParameters(facts());
    const QVariantMap device = body.value("DEVICE_INFO").toMap();
    // Not joined to a network, no Wi-Fi interface, no camera, no display facts, no production date.
    EXPECT_EQ(device.value("WIFI_ADDRESS").toString(), "");
    EXPECT_EQ(extraResult(body, 47).toString(), "");
    EXPECT_EQ(extraResult(body, 45).toInt(), 0);
    EXPECT_EQ(device.value("FRONT_CAMERA_ID").toString(), "");
    EXPECT_EQ(extraResult(body, 83).toString(), "");
    EXPECT_EQ(extraResult(body, 60).toString(), "");
    EXPECT_EQ(extraResult(body, 42).toString(), ""); // boot time unknown
    EXPECT_EQ(extraResult(body, 82).toString(), "");
    EXPECT_EQ(device.value("CAPACITY").toString(), "");
    EXPECT_EQ(device.value("BLUETOOTH_ADDRESS").toString(), "");
    // The battery's manufacturing date is the one missing fact sent as "Unknown" rather than as
    // empty text.
    EXPECT_EQ(body.value("PC_DEVICES_INFO").toMap().value("BATTERY").toMap().value("MANUFACTURING_DATE").toString(),
              "Unknown");
    // Every device field is scanned so that an absent value never reaches the service as the word
    // null.
    for (const QVariant &v : device)
        EXPECT_FALSE(v.toString().contains("null"));
}

// Having an interface and a hardware address is not enough. WIFI_ADDRESS stays empty until
// wifiSSID is set, and then carries the hardware address. Extra 45 carries the RSSI and extra 47
// the SSID.
TEST(SignInInventory, WifiAddressOnlyWhenJoined)
{
    InventoryFacts f = facts();
    f.hasWifiInterface = true;
    f.wifiHardwareAddress = QStringLiteral("a4:83:e7:11:22:33");
    f.wifiRSSI = -61;
    EXPECT_EQ(SignInInventory::deviceInfo(f).value("WIFI_ADDRESS").toString(), "");
    f.wifiSSID = QStringLiteral("Shop");
    EXPECT_EQ(SignInInventory::deviceInfo(f).value("WIFI_ADDRESS").toString(), "a4:83:e7:11:22:33");
    const QVariantMap body = SignInInventory::buildLoginParameters(f);
    EXPECT_EQ(extraResult(body, 45).toInt(), -61);
    EXPECT_EQ(extraResult(body, 47).toString(), "Shop");
}

TEST(SignInInventory, DisplayAndProductionWeeks)
{
    InventoryFacts f = facts();
    // The display week is read from the two displayInfoDict keys and the production week from
    // produceYear and produceWeek. Both are written as "<year> Week <n>", in extra 83 and extra
    // 60.
    f.displayInfoDict = QVariantMap{{"DisplayYearManufacture", 2021}, {"DisplayWeekManufacture", 40}};
    f.produceYear = 2021;
    f.produceWeek = 38;
    const QVariantMap body = SignInInventory::buildLoginParameters(f);
    EXPECT_EQ(extraResult(body, 83).toString(), "2021 Week 40");
    EXPECT_EQ(extraResult(body, 60).toString(), "2021 Week 38");
}

TEST(SignInInventory, BluetoothAddressSources)
{
    using SignInInventory::bluetoothAddress;
    // The controller address is used as given, even when raw address bytes are also present.
    EXPECT_EQ(bluetoothAddress(QVariantMap{{"controller_properties", QVariantMap{{"controller_address", "8C:85:90:1A:2B:3D"}}},
                                           {"BluetoothDeviceAddress", QByteArray("\x01\x02", 2)}}),
              "8C:85:90:1A:2B:3D");
    // Raw address bytes are written as lowercase hex pairs joined by ':', so 8c85901a2b3d becomes
    // 8c:85:90:1a:2b:3d. general_address is passed through unchanged, and no data at all gives "".
    EXPECT_EQ(bluetoothAddress(QVariantMap{{"BluetoothDeviceAddress", QByteArray::fromHex("8c85901a2b3d")}}),
              "8c:85:90:1a:2b:3d");
    EXPECT_EQ(bluetoothAddress(QVariantMap{{"local_device_title", QVariantMap{{"general_address", "AA-BB"}}}}), "AA-BB");
    EXPECT_EQ(bluetoothAddress(std::nullopt), "");
}

TEST(SignInInventory, CameraEntryNeedsBothMarkers)
{
    InventoryFacts f = facts();
    f.cameraName = QStringLiteral("FaceTime HD Camera (Built-in)");
    f.cameraModelID = QStringLiteral("UVC Camera VendorID_1452 ProductID_34068");
    QVariantMap devices = SignInInventory::pcDevicesInfo(f).value("DEVICES").toMap();
    // The camera entry is keyed by the camera name. VENDOR_ID and PRODUCT_ID are the numbers after
    // "VendorID_" and "ProductID_" in the model ID.
    EXPECT_EQ(devices.value(f.cameraName), (QVariantMap{{"PRODUCT_ID", "34068"}, {"VENDOR_ID", "1452"}}));

    // None of these model IDs yields an entry, including the last one, which carries both markers
    // in another form.
    for (const char *modelID : {"FaceTime HD Camera", "UVC Camera VendorID_1452", "ProductID_1 VendorID_2"}) {
        f.cameraModelID = QString::fromLatin1(modelID);
        devices = SignInInventory::pcDevicesInfo(f).value("DEVICES").toMap();
        EXPECT_FALSE(devices.contains(f.cameraName)) << modelID;
    }
}

TEST(SignInInventory, UsbDevicesAndMemorySlots)
{
    InventoryFacts f = facts();
    // Each USB device is keyed by deviceName, with its IDs passed as given. Hub has an empty
    // productID and is left out.
    f.usbDevices = {QVariantMap{{"deviceName", "Cruzer Blade"}, {"productID", "0x5567"}, {"vendorID", "0x781"}},
                    QVariantMap{{"deviceName", "Hub"}, {"productID", ""}, {"vendorID", "0x5ac"}}};
    f.dimmSlotNames = {"DIMM0", "DIMM1"};
    f.dimmSpeeds = {"2400 MHz", "2400 MHz"};
    f.dimmTypes = {"DDR4", "DDR4"};
    f.dimmManufacturers = {"Micron", "Micron"};
    // Slots follow the slot-name list. Memory_0 takes the only part number, and Memory_1 gets
    // "unknown" in both DEVICES and MEMORYS instead of reading past the shorter list.
    f.dimmPartNumbers = {"MT40A1G16"}; // one entry short
    const QVariantMap pc = SignInInventory::pcDevicesInfo(f);
    const QVariantMap devices = pc.value("DEVICES").toMap();
    EXPECT_EQ(devices.value("Cruzer Blade"), (QVariantMap{{"PRODUCT_ID", "0x5567"}, {"VENDOR_ID", "0x781"}}));
    EXPECT_FALSE(devices.contains("Hub"));
    EXPECT_EQ(devices.value("Memory_0"), (QVariantMap{{"PRODUCT_ID", "MT40A1G16"}, {"VENDOR_ID", "Micron"}}));
    EXPECT_EQ(devices.value("Memory_1"), (QVariantMap{{"PRODUCT_ID", "unknown"}, {"VENDOR_ID", "Micron"}}));
    const QVariantList memorys = pc.value("MEMORYS").toList();
    ASSERT_EQ(memorys.size(), 2);
    EXPECT_EQ(memorys[1].toMap().value("PART_NUMBER").toString(), "unknown");
    EXPECT_EQ(memorys[1].toMap().value("SLOTS").toString(), "DIMM1");
}

TEST(SignInInventory, OneDiskRecordPerDisk)
{
    InventoryFacts f = facts();
    // The model list sets the record count. A serial missing for a position becomes "unknown".
    f.hardDriveModel = {"APPLE SSD AP0512M", "APPLE HDD ST1000DM003"};
    f.hardDriveSerialNumber = {"S1"}; // shorter than the model list
    f.hardDriveMediumType = {"Solid State", "Rotational"};
    f.hardDriveBsdName = {"disk0", "disk1"};
    f.diskUtilityCapacity = {500.28, 1e22}; // the second beyond any 64-bit count: unknown
    // disk0 listed twice, disk1 not at all.
    f.diskSmart = {QVariantMap{{"disk0", "No Error"}}, QVariantMap{{"disk0", "Failing"}}};
    const QVariantList disks = SignInInventory::diskRecords(f);
    ASSERT_EQ(disks.size(), 2);
    // 500.28 goes out as the whole number 500. Both disks are marked internal.
    EXPECT_EQ(disks[0].toMap(), (QVariantMap{{"CAPACITY", qint64(500)}, {"MODEL", "APPLE SSD AP0512M"}, {"SERIAL", "S1"},
                                             {"DISK_TYPE", "Solid State"}, {"IS_INTERNAL", 1}, {"IS_SMART", "No Error"}}));
    EXPECT_EQ(disks[1].toMap().value("IS_SMART").toString(), "unknown");
    EXPECT_EQ(disks[1].toMap().value("SERIAL").toString(), "unknown");
    EXPECT_EQ(disks[1].toMap().value("CAPACITY").toLongLong(), 0);
}

} // namespace
