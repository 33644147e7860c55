// Volumes and disk descriptions, SMART plug-ins, power sources, defaults and the other small
// families of the simulated Mac.
#include "machine_fixture.h"

#include "platform/bluetooth.h"
#include "platform/camera.h"
#include "platform/host.h"
#include "platform/power_sources.h"
#include "platform/storage_smart.h"
#include "platform/sysctl.h"
#include "platform/user_defaults.h"
#include "platform/volumes.h"
#include "platform/wifi.h"

using namespace platform;

TEST_F(SimulatedMac, VolumesAndDiskDescriptions)
{
    use(QStringLiteral("mba-m2"));
    EXPECT_EQ(volumes().mountedVolumes().size(), 2);
    EXPECT_EQ(volumes().mountedVolumes(true).size(), 3);
    for (const QString &path : {QStringLiteral("/Volumes/TESSIV"), QStringLiteral("/Volumes/TESSIV/")})
        EXPECT_EQ(volumes().diskDescription(path)->value(QStringLiteral("DADeviceProtocol")), QStringLiteral("USB"));
    EXPECT_EQ(volumes().diskDescription(QStringLiteral("/"))->value(QStringLiteral("DADeviceProtocol")),
              QStringLiteral("Apple Fabric"));
    EXPECT_FALSE(volumes().diskDescription(QStringLiteral("/Volumes/NONE")));
    sim::injectFailure(QStringLiteral("diskDescription:/Volumes/TESSIV"));
    EXPECT_FALSE(volumes().diskDescription(QStringLiteral("/Volumes/TESSIV")));
}

TEST_F(SimulatedMac, SmartPlugIns)
{
    use(QStringLiteral("imac-intel"));
    const EntryId ata = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOAHCIBlockStorageDevice")));
    const EntryId nvme = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IONVMeBlockStorageDevice")));
    QByteArray page;
    ASSERT_EQ(storageSmart().readSmartData(ata, SmartKind::Ata, page), kIoReturnSuccess);
    EXPECT_EQ(page.size(), 512);
    EXPECT_EQ(page[363], 0);
    // A device answers only through the plug-in of its own kind.
    EXPECT_NE(storageSmart().readSmartData(ata, SmartKind::Nvme, page), kIoReturnSuccess);
    EXPECT_TRUE(page.isEmpty());

    sim::setSmartData(ata, QByteArray(363, '\0') + QByteArray(1, '\xf9'));
    ASSERT_EQ(storageSmart().readSmartData(ata, SmartKind::Ata, page), kIoReturnSuccess);
    EXPECT_EQ(quint8(page[363]) >> 4, 15);

    sim::injectFailure(QStringLiteral("smart:disk0-dev"));
    EXPECT_NE(storageSmart().readSmartData(nvme, SmartKind::Nvme, page), kIoReturnSuccess);

    use(QStringLiteral("mba-m2"));
    const EntryId warned = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IONVMeBlockStorageDevice")));
    ASSERT_EQ(storageSmart().readSmartData(warned, SmartKind::Nvme, page), kIoReturnSuccess);
    EXPECT_EQ(page[0], 0x04); // this machine's drive carries a critical warning
}

TEST_F(SimulatedMac, PowerSourcesFollowTheCharger)
{
    EXPECT_FALSE(powerSources().externalPowerAdapterDetails());
    EXPECT_EQ(powerSources().timeRemainingEstimate(), 14520.0);
    sim::setExternalPower(QVariantMap{{QStringLiteral("Watts"), 87}});
    EXPECT_EQ(powerSources().timeRemainingEstimate(), kTimeRemainingUnlimited);
    EXPECT_EQ(powerSources().powerSourceDescriptions().value(0).value(QStringLiteral("Power Source State")),
              QStringLiteral("AC Power"));
    const EntryId battery = sim::entryById(QStringLiteral("battery"));
    EXPECT_EQ(registry().property(battery, QStringLiteral("ExternalConnected")), true);
    sim::setExternalPower(std::nullopt);
    EXPECT_EQ(powerSources().timeRemainingEstimate(), 14520.0);

    use(QStringLiteral("macmini-m4"));
    EXPECT_TRUE(powerSources().powerSourceDescriptions().isEmpty());
}

TEST_F(SimulatedMac, UserDefaultsStayInMemoryAndLogWrites)
{
    const QString strip = QStringLiteral("com.apple.controlstrip");
    const auto before = userDefaults().domain(strip);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->contains(QStringLiteral("MiniCustomized")));
    userDefaults().setValue(strip, QStringLiteral("MiniCustomized"), QStringList{});
    userDefaults().removeDomain(QStringLiteral("com.apple.keyboard.fnState"));
    EXPECT_EQ(userDefaults().value(strip, QStringLiteral("MiniCustomized")).toStringList(), QStringList{});
    EXPECT_FALSE(userDefaults().domain(QStringLiteral("com.apple.keyboard.fnState")));

    const auto log = sim::defaultsWriteLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].domain, strip);
    EXPECT_EQ(log[0].key, QStringLiteral("MiniCustomized"));
    EXPECT_FALSE(log[1].value.isValid());

    sim::reset();
    EXPECT_EQ(userDefaults().domain(strip), before);
    EXPECT_TRUE(sim::defaultsWriteLog().isEmpty());

    use(QStringLiteral("mbp18-apple-silicon"));
    EXPECT_FALSE(userDefaults().domain(strip)); // no Touch Bar, no control strip domain
}

TEST_F(SimulatedMac, HostFactsAndSmallFamilies)
{
    use(QStringLiteral("mbp18-apple-silicon"));
    EXPECT_EQ(host().osVersion(), QVersionNumber(14, 4, 1));
    EXPECT_EQ(host().osVersionString(), QStringLiteral("Version 14.4.1 (Build 23E224)"));
    EXPECT_EQ(host().preferredLanguages().value(0), QStringLiteral("vi-VN"));
    EXPECT_EQ(host().bundlePath(), QStringLiteral("/Applications/Tessiv.app"));
    EXPECT_TRUE(host().hasUbiquityIdentityToken());
    sim::setPreferredLanguages({QStringLiteral("ko-KR")});
    EXPECT_EQ(host().preferredLanguages(), QStringList{QStringLiteral("ko-KR")});
    sim::setOsVersion(10, 14, 6);
    EXPECT_EQ(host().osVersion(), QVersionNumber(10, 14, 6));

    EXPECT_EQ(wifi().defaultInterface()->ssid, QStringLiteral("Cua Hang 2"));
    sim::setWifi(std::nullopt);
    EXPECT_FALSE(wifi().defaultInterface());
    EXPECT_EQ(cameras().defaultVideoDevice()->localizedName, QStringLiteral("FaceTime HD Camera"));
    EXPECT_EQ(bluetoothController().powerState(), true);
    EXPECT_TRUE(bluetoothController().setPowerState(false));
    EXPECT_EQ(bluetoothController().powerState(), false);

    sim::setSysctl(QStringLiteral("hw.model"), QVariant());
    EXPECT_FALSE(sysctl().text(QStringLiteral("hw.model")));
    sim::setSysctl(QStringLiteral("kern.boottime"), 1700000000);
    EXPECT_EQ(sysctl().integer(QStringLiteral("kern.boottime")), 1700000000);
    sim::injectFailure(QStringLiteral("sysctl:hw.pagesize"));
    EXPECT_FALSE(sysctl().integer(QStringLiteral("hw.pagesize")));

    use(QStringLiteral("macmini-m4"));
    EXPECT_FALSE(cameras().defaultVideoDevice());
}
