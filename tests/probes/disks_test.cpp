// Disk records, SMART verdicts, the diskutil and system_profiler parsers and the media list.
#include "app/custom_util.h"
#include "probes/disk_info.h"
#include "probes/disk_smart.h"
#include "platform/registry.h"
#include "support/sensors_fixture.h"

#include <limits>

namespace {
// Builds a 512-byte zeroed page with one byte set. The SMART tests put the ATA self-test byte at
// offset 363 and the NVMe critical-warning byte at offset 0.
QByteArray page(int offset, quint8 value)
{
    QByteArray bytes(512, '\0');
    bytes[offset] = char(value);
    return bytes;
}
} // namespace

TEST(SmartVerdicts, AtaSelfTestStatusAndNvmeCriticalWarning)
{
    // Each verdict comes from the byte at offset 363 alone. 0x80 maps to no known text and gives
    // "<unknown>".
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x00)), "No Error");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x10)), "Test aborted by host");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x7F)), "Read test failed");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x80)), "<unknown>");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0xF9)), "Test in progress");
    // Any non-zero warning byte is shown as "Error 0x" followed by two lower-case hex digits.
    EXPECT_EQ(nvmeStatusText(page(0, 0x00)), "No Error");
    EXPECT_EQ(nvmeStatusText(page(0, 0x04)), "Error 0x04");
    EXPECT_EQ(nvmeStatusText(page(0, 0x1F)), "Error 0x1f");
}

TEST(DiskParsing, DiskutilSizeLine)
{
    const QString output = QStringLiteral(
        "   Device Node:               /dev/disk0\n"
        "   Disk Size:                 500.3 GB (500277790720 Bytes) (exactly 977105060 512-Byte-Units)\n"
        "   Device Block Size:         4096 Bytes\n");
    // The capacity is the byte count in parentheses divided by 10^9: 500277790720 gives
    // 500.27779072. The second argument true reads a "Total Size:" line instead of "Disk Size:".
    EXPECT_DOUBLE_EQ(*diskUtilityCapacityFromOutput(output), 500.27779072);
    EXPECT_EQ(diskUtilityCapacityFromOutput(output, true), std::nullopt); // no "Total Size:" line
    EXPECT_DOUBLE_EQ(*diskUtilityCapacityFromOutput(
                         "   Total Size:  121.3 GB (121332826112 Bytes) (exactly 236978176 512-Byte-Units)", true),
                     121.332826112);
    // A zero byte count is a real capacity of 0.0, not a missing one.
    EXPECT_EQ(diskUtilityCapacityFromOutput("   Disk Size:  0 B (0 Bytes)"), 0.0);
    // Digit groups of the locale are no part of the count.
    EXPECT_EQ(diskUtilityByteCount("   Disk Size:  500,3 GB (500.277.790.720 Bytes)"), 500277790720);
    EXPECT_EQ(diskUtilityByteCount("   Disk Size:  500.3 GB (500\u202f277\u202f790\u202f720 Bytes)"), 500277790720);
    // A count of 32 digits fits no 64-bit size: unknown, never a wrapped or huge number.
    EXPECT_EQ(diskUtilityByteCount("   Disk Size:  1 EB (12345678901234567890123456789012 Bytes)"), std::nullopt);
    // An overflowing count gives no capacity at all.
    EXPECT_EQ(diskUtilityCapacityFromOutput("   Disk Size:  1 EB (12345678901234567890123456789012 Bytes)"),
              std::nullopt);
    // Without a parenthesised byte count, the GB figure alone is not used.
    EXPECT_EQ(diskUtilityCapacityFromOutput("   Disk Size:  500.3 GB"), std::nullopt);
    EXPECT_EQ(diskUtilityCapacityFromOutput(""), std::nullopt);
}

TEST(DiskParsing, SmartSupportOnlyFromAStatusLine)
{
    // Two drives give two status lines, in order. A single "Not Supported" makes SMART unsupported
    // for the whole machine, and an empty list counts as unsupported too.
    const QString twoDrives = QStringLiteral(
        "NVMExpress:\n\n    Apple SSD Controller:\n\n        APPLE SSD AP0512M:\n\n"
        "          Capacity: 500.28 GB (500,277,790,720 bytes)\n"
        "          S.M.A.R.T. status: Verified\n"
        "        OTHER SSD:\n"
        "          S.M.A.R.T. status: Not Supported\n");
    EXPECT_EQ(smartStatusLines(twoDrives), QStringList({"Verified", "Not Supported"}));
    EXPECT_FALSE(smartSupportedFromStatusLines(smartStatusLines(twoDrives)));
    EXPECT_TRUE(smartSupportedFromStatusLines({"Verified"}));
    EXPECT_FALSE(smartSupportedFromStatusLines(smartStatusLines(""))); // no output: not supported

    // A Mac whose disks are all SATA: the NVMe report is empty, the SATA one holds the status.
    const QString sata = QStringLiteral(
        "SATA/SATA Express:\n\n"
        "    Intel 7 Series Chipset:\n\n"
        "      Vendor: Intel\n"
        "      Product: 7 Series Chipset\n"
        "      Link Speed: 6 Gigabit\n"
        "      Negotiated Link Speed: 6 Gigabit\n"
        "      Physical Interconnect: SATA\n"
        "      Description: AHCI Version 1.30 Supported\n\n"
        "        APPLE HDD HTS545050A7E362:\n\n"
        "          Capacity: 500,11 GB (500.107.862.016 bytes)\n"
        "          Model: APPLE HDD HTS545050A7E362\n"
        "          Revision: GG2AB990\n"
        "          Serial Number: TNS5193T2LB6UH\n"
        "          Native Command Queuing: Yes\n"
        "          Queue Depth: 32\n"
        "          Removable Media: No\n"
        "          Detachable Drive: No\n"
        "          BSD Name: disk0\n"
        "          Rotational Rate: 5400\n"
        "          Medium Type: Rotational\n"
        "          Partition Map Type: GPT (GUID Partition Table)\n"
        "          S.M.A.R.T. status: Verified\n"
        "          Volumes:\n"
        "            EFI:\n"
        "              Capacity: 209,7 MB (209.715.200 bytes)\n"
        "              File System: MS-DOS FAT32\n"
        "              BSD Name: disk0s1\n"
        "              Content: EFI\n"
        "              Volume UUID: 0E239BC6-F960-3107-89CF-1C97F78BB46B\n\n");
    EXPECT_EQ(smartStatusLines(sata), QStringList{"Verified"});
    // An empty NVMe report adds no lines, so the SATA "Verified" alone decides the result.
    EXPECT_TRUE(smartSupportedFromStatusLines(smartStatusLines("") + smartStatusLines(sata)));
    EXPECT_FALSE(smartSupportedFromStatusLines(smartStatusLines(sata) + QStringList{"Not Supported"}));
}

TEST(DiskParsing, MarketingCapacity)
{
    // backup is the disk's own size text, used only when the product name holds no standard
    // capacity.
    struct Case
    {
        const char *product;
        const char *backup;
        std::optional<int> capacity;
    };
    // Digit runs in the name are checked against standard capacities. 850 is skipped and 250
    // taken, and WD10 reads as 1000. 499.96 GB rounds to 500. With no standard number and no
    // backup, the result is nothing.
    const Case cases[] = {
        {"APPLE SSD AP0512M", "", 512},
        {"APPLE SSD SM0256G", "", 256},
        {"XYZ 850 EVO 250", "", 250},            // the first run is no standard capacity
        {"APPLE HDD HTS545050A7E362", "", 500},  // fixed rule before the digit runs
        {"INTEL SSDSC2BW240A4", "", 240},
        {"WDC WD10EZEX", "", 1000},
        {"APPLE SSD SM0032L", "1 TB", 1000},     // no standard number: the disk's own size
        {"APPLE SSD AP4096R", "4 TB", 4000},     // 4096 is no standard capacity
        {"APPLE SSD SM0032L", "499.96 GB", 500},
        {"APPLE SSD SM0032L", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marketingCapacity(c.product, c.backup), c.capacity) << c.product << " / " << c.backup;
}

TEST(DiskParsing, ByteCountsAndDeviceNames)
{
    // Units are decimal with at most two decimals and trailing zeros dropped: 1000000000000 gives
    // "1 TB" and 1500000 gives "1.5 MB". Zero reads "Zero KB", and any negative count gives an
    // empty string.
    EXPECT_EQ(byteCountFileStyle(499963174912), "499.96 GB");
    EXPECT_EQ(byteCountFileStyle(1000000000000), "1 TB");
    EXPECT_EQ(byteCountFileStyle(15376318464), "15.38 GB");
    EXPECT_EQ(byteCountFileStyle(1500000), "1.5 MB");
    EXPECT_EQ(byteCountFileStyle(0), "Zero KB");
    EXPECT_EQ(byteCountFileStyle(std::numeric_limits<qint64>::max()), "9.22 EB");
    EXPECT_EQ(byteCountFileStyle(std::numeric_limits<qint64>::min()), ""); // unknown, never negative
    EXPECT_EQ(byteCountFileStyle(-1), "");
    // Only "disk", digits, and an optional "s" with digits pass. Raw "rdisk" nodes, paths, spaces,
    // shell characters, line breaks and a second slice are refused.
    for (const char *good : {"disk0", "disk12", "disk2s1"})
        EXPECT_TRUE(isValidDiskDeviceName(good)) << good;
    for (const char *bad : {"", "disk", "disk0; reboot", "disk0\n", "../disk0", "disk0s1s2", "rdisk0",
                            "disk0 $(id)"})
        EXPECT_FALSE(isValidDiskDeviceName(bad)) << bad;
}

using DisksOnMac = SensorsMac;

TEST_F(DisksOnMac, SmartStatusOfAtaThenNvmeDisks)
{
    use("imac-intel");
    // 0x70 is another byte that gives "Read test failed". The ATA call's result comes first
    // because the calls append to the delegate in the order they run.
    platform::sim::setSmartData(platform::sim::entryById("disk1-dev"), page(363, 0x70));
    GetSMART smart;
    smart.GetSMARTstatus();
    smart.GetNVMESMARTstatus();
    EXPECT_EQ(delegate.DiskSMART(),
              QVariantList({QVariantMap{{"disk1", "Read test failed"}}, QVariantMap{{"disk0", "No Error"}}}));
    // The NVMe path logs the warning byte it read as two hex digits.
    EXPECT_TRUE(logged("this Result is :0x00"));

    use("mba-m2"); // an NVMe disk with a critical warning
    // Results pile up on the delegate, so it is cleared before each further run.
    delegate.setDiskSMART({});
    smart.GetNVMESMARTstatus();
    EXPECT_EQ(delegate.DiskSMART(), QVariantList({QVariantMap{{"disk0", "Error 0x04"}}}));

    platform::sim::injectFailure("smart:disk0-dev");
    delegate.setDiskSMART({});
    // A failing SMART plug-in for the disk leaves it out entirely rather than adding an error
    // entry.
    EXPECT_TRUE(smart.GetNVMESMARTstatus().isEmpty()); // a failing plug-in gives no entry
}

TEST_F(DisksOnMac, OneRecordPerDiskWithItsFacts)
{
    QObject deviceInfo;
    delegate.setDeviceInfo(&deviceInfo);
    // Constructing getDiskInfo runs the whole probe; it also writes isSupportSMART onto the
    // delegate's device-information object. 15.38 GB is the byte count 15376318464 formatted as in
    // the byte-count test.
    const getDiskInfo info;
    ASSERT_EQ(info.disks().size(), 1);
    const DiskRecord &disk = info.disks().first();
    EXPECT_EQ(disk.bsdName, "disk0");
    EXPECT_EQ(disk.model, "APPLE SSD AP0512M");
    EXPECT_EQ(disk.serialNumber, "C02817300ABJ1K7AB");
    EXPECT_EQ(disk.mediumType, "Solid State");
    EXPECT_DOUBLE_EQ(disk.diskUtilityCapacity.value_or(-1), 500.27779072);
    EXPECT_EQ(disk.modelCapacity, 512);
    EXPECT_EQ(info.volumes().size(), 2);
    EXPECT_EQ(info.backupString(), "15.38 GB");
    EXPECT_TRUE(info.isSupportSMART());
    EXPECT_EQ(deviceInfo.property("isSupportSMART"), true);
    EXPECT_EQ(info.hardDriveModel(), QStringList({"APPLE SSD AP0512M"}));
    EXPECT_EQ(info.ModelCapacity(), QVariantList({512}));
}

TEST_F(DisksOnMac, MacWithOnlySataDisksSupportsSmart)
{
    // No NVMe report at all, the status under the SATA report, sizes with decimal commas, every
    // output in pieces.
    use("mbp13-sata");
    QObject deviceInfo;
    delegate.setDeviceInfo(&deviceInfo);
    const getDiskInfo info;
    // SMART support comes from the SATA report's status line here, since there is no NVMe report.
    EXPECT_TRUE(info.isSupportSMART());
    EXPECT_EQ(deviceInfo.property("isSupportSMART"), true);
    ASSERT_EQ(info.disks().size(), 1);
    EXPECT_EQ(info.disks()[0].model, "APPLE HDD HTS545050A7E362");
    EXPECT_EQ(info.disks()[0].mediumType, "Rotational");
    EXPECT_DOUBLE_EQ(info.disks()[0].diskUtilityCapacity.value_or(-1), 500.107862016);
    // The fixed rule for this hard-disk name gives 500 without needing diskutil.
    EXPECT_EQ(info.disks()[0].modelCapacity, 500);
    GetSMART smart;
    smart.GetSMARTstatus();
    EXPECT_EQ(delegate.DiskSMART(), QVariantList({QVariantMap{{"disk0", "No Error"}}}));
}

TEST_F(DisksOnMac, CapacityToConfirmIsTheInternalDisksOwnNeverAVolumes)
{
    // A model name with no standard capacity on a Mac that runs from a 15 GB USB stick.
    const auto device = platform::sim::entryById("disk0-dev");
    // The product name gets one with no standard capacity, and the medium gets a size of
    // 4000797868032 bytes, which differs from what diskutil reports.
    QVariantMap characteristics = platform::registry().property(device, "Device Characteristics").toMap();
    characteristics["Product Name"] = "APPLE SSD AP4096R";
    platform::sim::setRegistryProperty(device, "Device Characteristics", characteristics);
    platform::sim::setRegistryProperty(platform::sim::entryById("disk0"), "Size", qint64(4000797868032));
    {
        const getDiskInfo info;
        ASSERT_EQ(info.disks().size(), 1);
        EXPECT_EQ(info.backupString(), "15.38 GB");
        // The capacity follows diskutil's 500.28 GB, not the medium's 4 TB or the 15.38 GB backup
        // volume.
        EXPECT_EQ(info.disks()[0].modelCapacity, 500); // diskutil: 500.28 GB
    }
    // Without an answer from diskutil (it fails, or hangs past its limit) the disk's medium
    // states its size.
    CustomUtil::setTimeLimitCapForTesting(0.3);
    for (const char *failure : {"diskutil", "hang:diskutil"}) {
        SCOPED_TRACE(failure);
        qputenv("TESSIV_TOOL_FAIL", failure);
        const getDiskInfo info;
        qunsetenv("TESSIV_TOOL_FAIL");
        EXPECT_FALSE(info.disks()[0].diskUtilityCapacity.has_value());
        // Without diskutil, the medium's 4000797868032 bytes, about 4.00 TB, give 4000.
        EXPECT_EQ(info.disks()[0].modelCapacity, 4000);
    }
    CustomUtil::setTimeLimitCapForTesting(0);
}

TEST_F(DisksOnMac, TwoDisksStayAlignedAndABadDeviceNameNeverReachesDiskutil)
{
    use("imac-intel");
    // The bad name stays in the records so the lists keep one entry per disk, but diskutil is
    // never run with it. That disk's diskutil capacity stays empty and the skip is logged.
    platform::sim::setRegistryProperty(platform::sim::entryById("disk0"), "BSD Name", "disk0; reboot");
    const getDiskInfo info;
    ASSERT_EQ(info.disks().size(), 2);
    EXPECT_EQ(info.hardDriveBsdName(), QStringList({"disk1", "disk0; reboot"}));
    EXPECT_EQ(info.hardDriveModel(), QStringList({"APPLE HDD HTS541010A9E662", "APPLE SSD SM0032L"}));
    EXPECT_EQ(info.disks()[0].modelCapacity, 1000);
    EXPECT_TRUE(info.disks()[0].diskUtilityCapacity.has_value());
    EXPECT_FALSE(info.disks()[1].diskUtilityCapacity.has_value());
    // Both disks keep a slot in the capacity list, so it stays aligned with the name and model
    // lists.
    EXPECT_EQ(info.DiskUtilityCapacity().size(), 2);
    EXPECT_TRUE(logged("diskutil not run: disk0; reboot"));
}

TEST_F(DisksOnMac, FailedControllerLookUpIsLoggedAndTheProbeGoesOn)
{
    platform::sim::injectFailure("registry.match:AppleANS2Controller");
    const getDiskInfo info;
    EXPECT_TRUE(info.disks().isEmpty());
    EXPECT_TRUE(logged("Storage controller look-up failed: AppleANS2Controller"));
    // With no disk records, each of the two volumes plus one more slot gets "unknown model". The
    // capacity list falls back to the backup volume's size text.
    EXPECT_EQ(info.hardDriveModel(), QStringList(3, "unknown model")); // two volumes plus one
    EXPECT_EQ(info.ModelCapacity(), QVariantList({"15.38 GB"}));
}

TEST_F(DisksOnMac, WholeNonRaidMedia)
{
    // Only whole media count; the device path is the raw /dev/rdisk node built from the BSD name.
    QList<DiskInfo> media = DiskInfo::allDevices();
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media[0].devicePath, "/dev/rdisk0");
    EXPECT_EQ(media[0].size, 500277790720u);
    EXPECT_EQ(media[0].blockSize, 4096u);
    EXPECT_TRUE(media[0].writable);
    EXPECT_EQ(media[0].icon, "unchecked");

    // Marking the medium as RAID removes it from the list.
    platform::sim::setRegistryProperty(platform::sim::entryById("disk0"), "RAID", true);
    EXPECT_TRUE(DiskInfo::allDevices().isEmpty());
    // A failed match for media gives an empty list, and the failure is logged.
    platform::sim::injectFailure("registry.match:IOMedia");
    EXPECT_TRUE(DiskInfo::allDevices().isEmpty());
    EXPECT_TRUE(logged("Matching services did not succed."));
}
