// Volumes and disk descriptions, SMART plug-ins, power sources, defaults and the other small
// families of the simulated Mac: the ambient-light controller's client and local authentication among them.
#include "machine_fixture.h"

#include "platform/bluetooth.h"
#include "platform/camera.h"
#include "platform/host.h"
#include "platform/local_authentication.h"
#include "platform/power_sources.h"
#include "platform/service_connection.h"
#include "platform/storage_smart.h"
#include "platform/sysctl.h"
#include "platform/user_defaults.h"
#include "platform/volumes.h"
#include "platform/wifi.h"

#include <QThread>

using namespace platform;

TEST_F(SimulatedMac, VolumesAndDiskDescriptions)
{
    use(QStringLiteral("mba-m2"));
    EXPECT_EQ(volumes().mountedVolumes().size(), 2);
    // Passing true lists one volume more than the default listing: three instead of two.
    EXPECT_EQ(volumes().mountedVolumes(true).size(), 3);
    // A trailing slash on the mount path gives the same description.
    for (const QString &path : {QStringLiteral("/Volumes/TESSIV"), QStringLiteral("/Volumes/TESSIV/")})
        EXPECT_EQ(volumes().diskDescription(path)->value(QStringLiteral("DADeviceProtocol")), QStringLiteral("USB"));
    EXPECT_EQ(volumes().diskDescription(QStringLiteral("/"))->value(QStringLiteral("DADeviceProtocol")),
              QStringLiteral("Apple Fabric"));
    EXPECT_FALSE(volumes().diskDescription(QStringLiteral("/Volumes/NONE")));
    // The failure is keyed by path and hides only this volume's description.
    sim::injectFailure(QStringLiteral("diskDescription:/Volumes/TESSIV"));
    EXPECT_FALSE(volumes().diskDescription(QStringLiteral("/Volumes/TESSIV")));
}

TEST_F(SimulatedMac, SmartPlugIns)
{
    use(QStringLiteral("imac-intel"));
    const EntryId ata = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IOAHCIBlockStorageDevice")));
    const EntryId nvme = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IONVMeBlockStorageDevice")));
    QByteArray page;
    // An ATA SMART page is 512 bytes, and on this profile byte 363 is 0.
    ASSERT_EQ(storageSmart().readSmartData(ata, SmartKind::Ata, page), kIoReturnSuccess);
    EXPECT_EQ(page.size(), 512);
    EXPECT_EQ(page[363], 0);
    // A device answers only through the plug-in of its own kind.
    EXPECT_NE(storageSmart().readSmartData(ata, SmartKind::Nvme, page), kIoReturnSuccess);
    EXPECT_TRUE(page.isEmpty());

    sim::setSmartData(ata, QByteArray(363, '\0') + QByteArray(1, '\xf9'));
    ASSERT_EQ(storageSmart().readSmartData(ata, SmartKind::Ata, page), kIoReturnSuccess);
    // The byte written is 0xf9, whose high nibble 0xf9 >> 4 is 15.
    EXPECT_EQ(quint8(page[363]) >> 4, 15);

    // The failure is named for one device and makes its NVMe read fail.
    sim::injectFailure(QStringLiteral("smart:disk0-dev"));
    EXPECT_NE(storageSmart().readSmartData(nvme, SmartKind::Nvme, page), kIoReturnSuccess);

    use(QStringLiteral("mba-m2"));
    const EntryId warned = registry().firstMatchingService(Matching::ofClass(QStringLiteral("IONVMeBlockStorageDevice")));
    ASSERT_EQ(storageSmart().readSmartData(warned, SmartKind::Nvme, page), kIoReturnSuccess);
    EXPECT_EQ(page[0], 0x04); // this machine's drive carries a critical warning
}

TEST_F(SimulatedMac, PowerSourcesFollowTheCharger)
{
    // The profile starts on battery with no adapter details and a finite estimate.
    EXPECT_FALSE(powerSources().externalPowerAdapterDetails());
    EXPECT_EQ(powerSources().timeRemainingEstimate(), 14520.0);
    sim::setExternalPower(QVariantMap{{QStringLiteral("Watts"), 87}});
    // With an adapter attached the estimate becomes unlimited, the first source's state reads AC
    // Power, and the battery entry reports the adapter as connected.
    EXPECT_EQ(powerSources().timeRemainingEstimate(), kTimeRemainingUnlimited);
    EXPECT_EQ(powerSources().powerSourceDescriptions().value(0).value(QStringLiteral("Power Source State")),
              QStringLiteral("AC Power"));
    const EntryId battery = sim::entryById(QStringLiteral("battery"));
    EXPECT_EQ(registry().property(battery, QStringLiteral("ExternalConnected")), true);
    sim::setExternalPower(std::nullopt);
    // Removing the adapter brings back the profile's estimate.
    EXPECT_EQ(powerSources().timeRemainingEstimate(), 14520.0);

    use(QStringLiteral("macmini-m4"));
    // This profile has no power sources.
    EXPECT_TRUE(powerSources().powerSourceDescriptions().isEmpty());
}

TEST_F(SimulatedMac, UserDefaultsStayInMemoryAndLogWrites)
{
    const QString strip = QStringLiteral("com.apple.controlstrip");
    const auto before = userDefaults().domain(strip);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->contains(QStringLiteral("MiniCustomized")));
    // A set and a domain removal are the two writes the log must hold, in that order.
    userDefaults().setValue(strip, QStringLiteral("MiniCustomized"), QStringList{});
    userDefaults().removeDomain(QStringLiteral("com.apple.keyboard.fnState"));
    EXPECT_EQ(userDefaults().value(strip, QStringLiteral("MiniCustomized")).toStringList(), QStringList{});
    EXPECT_FALSE(userDefaults().domain(QStringLiteral("com.apple.keyboard.fnState")));

    const auto log = sim::defaultsWriteLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].domain, strip);
    EXPECT_EQ(log[0].key, QStringLiteral("MiniCustomized"));
    // The removal is logged with an invalid value.
    EXPECT_FALSE(log[1].value.isValid());

    sim::reset();
    // Reset restores the domain to exactly its earlier contents and empties the log.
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
    // A preferred-language override replaces the whole list.
    sim::setPreferredLanguages({QStringLiteral("ko-KR")});
    EXPECT_EQ(host().preferredLanguages(), QStringList{QStringLiteral("ko-KR")});
    sim::setOsVersion(10, 14, 6);
    EXPECT_EQ(host().osVersion(), QVersionNumber(10, 14, 6));

    EXPECT_EQ(wifi().defaultInterface()->ssid, QStringLiteral("Cua Hang 2"));
    // With Wi-Fi removed there is no default interface.
    sim::setWifi(std::nullopt);
    EXPECT_FALSE(wifi().defaultInterface());
    EXPECT_EQ(cameras().defaultVideoDevice()->localizedName, QStringLiteral("FaceTime HD Camera"));
    EXPECT_EQ(bluetoothController().powerState(), true);
    // setPowerState reports success, and the new state reads back.
    EXPECT_TRUE(bluetoothController().setPowerState(false));
    EXPECT_EQ(bluetoothController().powerState(), false);

    // A null value makes the key unreadable.
    sim::setSysctl(QStringLiteral("hw.model"), QVariant());
    EXPECT_FALSE(sysctl().text(QStringLiteral("hw.model")));
    sim::setSysctl(QStringLiteral("kern.boottime"), 1700000000);
    EXPECT_EQ(sysctl().integer(QStringLiteral("kern.boottime")), 1700000000);
    // The failure is keyed by name and affects only hw.pagesize.
    sim::injectFailure(QStringLiteral("sysctl:hw.pagesize"));
    EXPECT_FALSE(sysctl().integer(QStringLiteral("hw.pagesize")));

    use(QStringLiteral("macmini-m4"));
    EXPECT_FALSE(cameras().defaultVideoDevice());
}

TEST_F(SimulatedMac, AmbientLightControllerClientAnswersTheBacklightLevel)
{
    use(QStringLiteral("mbp13-sata"));
    const EntryId lmu = registry().firstMatchingService(Matching::ofClass(QStringLiteral("AppleLMUController")));
    ASSERT_NE(lmu, kNoEntry);
    ServiceConnection connection = 0;
    // Only connection type 0 opens. Type 1 is refused.
    EXPECT_NE(serviceConnections().open(lmu, 1, connection), kIoReturnSuccess) << "only type 0";
    ASSERT_EQ(serviceConnections().open(lmu, 0, connection), kIoReturnSuccess);
    // level starts at all bits set, so the call must overwrite it for the check to pass.
    QList<quint64> level{quint64(-1)};
    ASSERT_EQ(serviceConnections().callScalarMethod(connection, 1, {0}, level), kIoReturnSuccess);
    EXPECT_EQ(level[0], 40u);
    // A brightness-up press moves the level from 40 to 50, as the next call shows.
    EXPECT_TRUE(sim::pressKeyboardBrightnessKey(true));
    serviceConnections().callScalarMethod(connection, 1, {0}, level);
    EXPECT_EQ(level[0], 50u);
    // Selector 0 is rejected as a bad argument; only selector 1 reads the level.
    EXPECT_EQ(serviceConnections().callScalarMethod(connection, 0, {0}, level), kIoReturnBadArgument);
    sim::injectFailure(QStringLiteral("lmu.busy"));
    EXPECT_EQ(serviceConnections().callScalarMethod(connection, 1, {0}, level), kIoReturnBusy);
    EXPECT_EQ(serviceConnections().close(connection), kIoReturnSuccess);
    // A second close and any later call report the connection as not open.
    EXPECT_EQ(serviceConnections().close(connection), kIoReturnNotOpen);
    EXPECT_EQ(serviceConnections().callScalarMethod(connection, 1, {0}, level), kIoReturnNotOpen);

    // The keyboard driver's number follows the level; the display-services client only on Apple
    // silicon, as a fraction of the maximum.
    use(QStringLiteral("mbp15-intel-touchbar"));
    // This Intel profile offers no display-services client.
    EXPECT_FALSE(makeDisplayServicesClient());
    sim::setKeyboardBacklightLevel(70);
    const EntryId driver = registry().firstMatchingService(Matching::ofClass(QStringLiteral("AppleHIDKeyboardEventDriverV2")));
    EXPECT_EQ(registry().property(driver, QStringLiteral("KeyboardBacklightBrightness")).toInt(), 70);
    use(QStringLiteral("mbp18-apple-silicon"));
    sim::setKeyboardBacklightLevel(25);
    EXPECT_DOUBLE_EQ(makeDisplayServicesClient()->copyPropertyForKey(QStringLiteral("KeyboardBacklightBrightness")).toDouble(), 0.25);
    use(QStringLiteral("macmini-m4"));
    EXPECT_FALSE(sim::pressKeyboardBrightnessKey(true)) << "no backlight";
    // Without a backlight the client still exists, but the brightness property is invalid.
    EXPECT_FALSE(makeDisplayServicesClient()->copyPropertyForKey(QStringLiteral("KeyboardBacklightBrightness")).isValid());
}

TEST_F(SimulatedMac, AuthenticationContextsInvalidateAndReplyOffTheCallingThread)
{
    use(QStringLiteral("mbp15-intel-touchbar"));
    struct Reply
    {
        bool success = false;
        int code = 1;
        bool otherThread = false;
    };
    // Runs the biometric policy with reason "why". The reply records success, code, and whether it
    // ran off the calling thread. The Reply is captured by reference, so it must outlive the
    // evaluation.
    const auto evaluate = [](const std::shared_ptr<AuthenticationContext> &context, Reply &reply) {
        context->evaluatePolicy(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, QStringLiteral("why"),
                                [&reply, caller = QThread::currentThread()](bool success, int code) {
                                    reply = {success, code, QThread::currentThread() != caller};
                                });
    };
    auto context = createAuthenticationContext();
    Reply first;
    evaluate(context, first);
    EXPECT_EQ(sim::pendingAuthentications(), QStringList{"why"});
    // Invalidating the context cancels the pending prompt with appCancel, delivered off the
    // calling thread, and no prompt remains.
    context->invalidate();
    EXPECT_EQ(first.code, AuthError::appCancel);
    EXPECT_TRUE(first.otherThread);
    EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
    Reply late;
    // A context that has been invalidated answers any new evaluation with invalidContext, and can
    // no longer evaluate the policy.
    evaluate(context, late);
    EXPECT_EQ(late.code, AuthError::invalidContext);
    EXPECT_FALSE(context->canEvaluatePolicy(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics).canEvaluate);

    auto fresh = createAuthenticationContext();
    Reply answered;
    evaluate(fresh, answered);
    // Answering the one open prompt succeeds. A second answer finds no prompt and returns false.
    EXPECT_TRUE(sim::answerAuthentication(0));
    EXPECT_TRUE(answered.success);
    EXPECT_FALSE(sim::answerAuthentication(0)) << "no prompt is up";
    // A check that cannot be made answers at once with its code, no prompt.
    sim::setPolicyCheck(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {false, AuthError::biometryLockout});
    Reply locked;
    evaluate(fresh, locked);
    EXPECT_EQ(locked.code, AuthError::biometryLockout);
    EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
}
