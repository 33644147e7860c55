// Disk records, SMART verdicts, the diskutil and system_profiler parsers and the media list.
#include "probes/disk_info.h"
#include "probes/disk_smart.h"
#include "support/sensors_fixture.h"

namespace {
QByteArray page(int offset, quint8 value)
{
    QByteArray bytes(512, '\0');
    bytes[offset] = char(value);
    return bytes;
}
} // namespace

TEST(SmartVerdicts, AtaSelfTestStatusAndNvmeCriticalWarning)
{
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x00)), "No Error");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x10)), "Test aborted by host");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x7F)), "Read test failed");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0x80)), "<unknown>");
    EXPECT_EQ(ataSelfTestStatusText(page(363, 0xF9)), "Test in progress");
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
    EXPECT_DOUBLE_EQ(*diskUtilityCapacityFromOutput(output), 500.27779072);
    EXPECT_EQ(diskUtilityCapacityFromOutput(output, true), std::nullopt); // no "Total Size:" line
    EXPECT_DOUBLE_EQ(*diskUtilityCapacityFromOutput(
                         "   Total Size:  121.3 GB (121332826112 Bytes) (exactly 236978176 512-Byte-Units)", true),
                     121.332826112);
    EXPECT_EQ(diskUtilityCapacityFromOutput("   Disk Size:  0 B (0 Bytes)"), 0.0);
    EXPECT_EQ(diskUtilityCapacityFromOutput("   Disk Size:  500.3 GB"), std::nullopt);
    EXPECT_EQ(diskUtilityCapacityFromOutput(""), std::nullopt);
}

TEST(DiskParsing, SmartSupportOnlyFromAStatusLine)
{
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
}

TEST(DiskParsing, MarketingCapacity)
{
    struct Case
    {
        const char *product;
        const char *backup;
        std::optional<int> capacity;
    };
    const Case cases[] = {
        {"APPLE SSD AP0512M", "", 512},
        {"APPLE SSD SM0256G", "", 256},
        {"XYZ 850 EVO 250", "", 250},            // the first run is no standard capacity
        {"APPLE HDD HTS545050A7E362", "", 500},  // fixed rule before the digit runs
        {"INTEL SSDSC2BW240A4", "", 240},
        {"WDC WD10EZEX", "", 1000},
        {"APPLE SSD SM0032L", "1 TB", 1000},     // no standard number: the last volume's total
        {"APPLE SSD SM0032L", "499.96 GB", 500},
        {"APPLE SSD SM0032L", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marketingCapacity(c.product, c.backup), c.capacity) << c.product << " / " << c.backup;
}

TEST(DiskParsing, ByteCountsAndDeviceNames)
{
    EXPECT_EQ(byteCountFileStyle(499963174912), "499.96 GB");
    EXPECT_EQ(byteCountFileStyle(1000000000000), "1 TB");
    EXPECT_EQ(byteCountFileStyle(15376318464), "15.38 GB");
    EXPECT_EQ(byteCountFileStyle(1500000), "1.5 MB");
    EXPECT_EQ(byteCountFileStyle(0), "Zero KB");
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
    platform::sim::setSmartData(platform::sim::entryById("disk1-dev"), page(363, 0x70));
    GetSMART smart;
    smart.GetSMARTstatus();
    smart.GetNVMESMARTstatus();
    EXPECT_EQ(delegate.DiskSMART(),
              QVariantList({QVariantMap{{"disk1", "Read test failed"}}, QVariantMap{{"disk0", "No Error"}}}));
    EXPECT_TRUE(logged("this Result is :0x00"));

    use("mba-m2"); // an NVMe disk with a critical warning
    delegate.setDiskSMART({});
    smart.GetNVMESMARTstatus();
    EXPECT_EQ(delegate.DiskSMART(), QVariantList({QVariantMap{{"disk0", "Error 0x04"}}}));

    platform::sim::injectFailure("smart:disk0-dev");
    delegate.setDiskSMART({});
    EXPECT_TRUE(smart.GetNVMESMARTstatus().isEmpty()); // a failing plug-in gives no entry
}

TEST_F(DisksOnMac, OneRecordPerDiskWithItsFacts)
{
    QObject deviceInfo;
    delegate.setDeviceInfo(&deviceInfo);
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

TEST_F(DisksOnMac, TwoDisksStayAlignedAndABadDeviceNameNeverReachesDiskutil)
{
    use("imac-intel");
    platform::sim::setRegistryProperty(platform::sim::entryById("disk0"), "BSD Name", "disk0; reboot");
    const getDiskInfo info;
    ASSERT_EQ(info.disks().size(), 2);
    EXPECT_EQ(info.hardDriveBsdName(), QStringList({"disk1", "disk0; reboot"}));
    EXPECT_EQ(info.hardDriveModel(), QStringList({"APPLE HDD HTS541010A9E662", "APPLE SSD SM0032L"}));
    EXPECT_EQ(info.disks()[0].modelCapacity, 1000);
    EXPECT_TRUE(info.disks()[0].diskUtilityCapacity.has_value());
    EXPECT_FALSE(info.disks()[1].diskUtilityCapacity.has_value());
    EXPECT_EQ(info.DiskUtilityCapacity().size(), 2);
    EXPECT_TRUE(logged("diskutil not run: disk0; reboot"));
}

TEST_F(DisksOnMac, FailedControllerLookUpIsLoggedAndTheProbeGoesOn)
{
    platform::sim::injectFailure("registry.match:AppleANS2Controller");
    const getDiskInfo info;
    EXPECT_TRUE(info.disks().isEmpty());
    EXPECT_TRUE(logged("Storage controller look-up failed: AppleANS2Controller"));
    EXPECT_EQ(info.hardDriveModel(), QStringList(3, "unknown model")); // two volumes plus one
    EXPECT_EQ(info.ModelCapacity(), QVariantList({"15.38 GB"}));
}

TEST_F(DisksOnMac, WholeNonRaidMedia)
{
    QList<DiskInfo> media = DiskInfo::allDevices();
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media[0].devicePath, "/dev/rdisk0");
    EXPECT_EQ(media[0].size, 500277790720u);
    EXPECT_EQ(media[0].blockSize, 4096u);
    EXPECT_TRUE(media[0].writable);
    EXPECT_EQ(media[0].icon, "unchecked");

    platform::sim::setRegistryProperty(platform::sim::entryById("disk0"), "RAID", true);
    EXPECT_TRUE(DiskInfo::allDevices().isEmpty());
    platform::sim::injectFailure("registry.match:IOMedia");
    EXPECT_TRUE(DiskInfo::allDevices().isEmpty());
    EXPECT_TRUE(logged("Matching services did not succed."));
}
