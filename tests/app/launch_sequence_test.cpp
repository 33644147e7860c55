// The whole launch on each simulated Mac against the local exam service: version check, the
// machine refused or probed, the sign-in body as the service decodes it, and the run the reply
// produces.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/controll_center.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "platform/hid_manager.h"
#include "platform/registry.h"
#include "platform/sim_control.h"
#include "probes/disk_info.h"
#include "probes/get_info.h"
#include "probes/smc_sensors.h"
#include "service/api_error.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"
#include "shell/window_furniture.h"
#include "sign_in.h"
#include "support/exam_service_fixture.h"
#include "support/process_mark.h"

namespace {

// Set as TESSIV_ENTRANCE_CODE in SetUp; the sign-in body must carry it, and no log line may
// contain it.
constexpr const char *kCode = "q3w8e1";

// Reads the same resource profile that use() loads into the simulation, so the expectations come
// from the data the launch itself read.
nlohmann::json profileJson(const std::string &name)
{
    QFile file(QStringLiteral(":/machines/%1.json").arg(QString::fromStdString(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString());
}

// EXTRA_ID values are sent as strings, so id 47 matches "47". With no match, the helper records a
// failure and returns an empty string, and the caller's comparison then runs against that empty
// string.
std::string extra(const nlohmann::json &body, int id)
{
    for (const auto &entry : body.at("EXTRA_INFO"))
        if (entry.at("EXTRA_ID") == std::to_string(id))
            return entry.at("RESULT").get<std::string>();
    ADD_FAILURE() << "no EXTRA_ID " << id;
    return {};
}

class LaunchTest : public ::testing::Test
{
protected:
    // Each test starts from the hooks below, so no alert, browser or exit reaches the real desktop
    // or ends the test process.
    void SetUp() override
    {
        m_path = qgetenv("PATH");
        // The simulated macOS tools come first on PATH, so every system tool the launch runs
        // resolves to them.
        qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + m_path);
        qputenv("TESSIV_ENTRANCE_CODE", kCode);
        // The product-name look-up goes nowhere (a closed loopback port).
        qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
        // Shared singletons keep state across tests and are cleared before each one.
        NotificationCenter::defaultCenter().reset();
        QuenvoLogSender::sharedInstance().resetForTesting();
        LoginView::resetForTesting();
        // Each alert is recorded and answered with its first button, so every Retry prompt retries
        // at once.
        LaunchAlerts::setResponderForTesting([this](const AlertSpec &alert) {
            alerts.push_back(alert);
            return LaunchAlerts::kFirstButton;
        });
        LaunchAlerts::setUrlOpenerForTesting([this](const QUrl &url) { opened.push_back(url); });
        // A termination is recorded instead of carried out, so quitting paths can be checked and
        // the test keeps running.
        LaunchAlerts::setTerminatorForTesting([this](int status) { terminated.push_back(status); });
        // The overview appears once a sign-in succeeds, so overviewShown == 1 is the signal that
        // tests wait for.
        LoginView::setOverviewFactory([this] {
            ++overviewShown;
            return new QLabel(QStringLiteral("overview"));
        });
    }

    // Window and delegate go first, while the hooks and the shared delegate pointer are still
    // valid. Then the hooks are emptied, the default Mac profile is restored for the next test,
    // and PATH is put back from SetUp's copy.
    void TearDown() override
    {
        window.reset();
        delegate.reset();
        AppDelegate::setShared(nullptr);
        LaunchAlerts::setResponderForTesting({});
        LaunchAlerts::setUrlOpenerForTesting({});
        LaunchAlerts::setTerminatorForTesting({});
        LoginView::resetForTesting();
        ControllCenter::shared().resetFlags();
        platform::sim::clearFailures();
        use("mbp15-intel-touchbar");
        qunsetenv("TESSIV_MACHINE");
        qunsetenv("TESSIV_ENTRANCE_CODE");
        qunsetenv("TESSIV_PRODUCT_NAME_BASE");
        qputenv("PATH", m_path);
    }

    // ASSERT inside a void helper returns only from this helper, so a failed profile switch is
    // reported while the calling test goes on.
    static void use(const std::string &profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(
            QStringLiteral(":/machines/%1.json").arg(QString::fromStdString(profile)), &error))
            << error.toStdString();
    }

    // The main window with the sign-in screen, on screen, then the launch.
    LaunchSequence::Outcome launch()
    {
        // The sign-in screen is in place and shown before the launch, so the sign-in the launch
        // posts finds its screen at once. SignInWaitsForTheScreenWhenTheLaunchPostsFirst covers
        // the other order.
        delegate = std::make_unique<AppDelegate>();
        window = std::make_unique<QMainWindow>();
        login = new LoginView;
        window->setCentralWidget(login);
        window->show();
        return LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false});
    }

    // The local exam service; each request it receives is kept with the body as it decoded it.
    ExamServiceFixture fixture;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    // The window takes ownership once the view is its central widget and deletes it with itself;
    // QPointer then turns null instead of dangling.
    QPointer<LoginView> login;
    // alerts, opened and terminated are filled by the SetUp hooks, in the order the launch
    // triggered them.
    std::vector<AlertSpec> alerts;
    std::vector<QUrl> opened;
    std::vector<int> terminated;
    int overviewShown = 0;

private:
    // PATH as found at SetUp, restored in TearDown.
    QByteArray m_path;
};

struct ProfileCase
{
    std::string profile;
    // Exam rows only: the separator and the result, contact and warranty pages are filtered out
    // before the comparison.
    std::vector<std::string> examKeys; // the run's exam rows, in order
};

class LaunchPerProfile : public LaunchTest, public ::testing::WithParamInterface<ProfileCase>
{
};

TEST_P(LaunchPerProfile, SignsInWithTheMachinesInventoryAndBuildsItsRun)
{
    const ProfileCase &c = GetParam();
    use(c.profile);
    fixture.service().setVersion("1.0.0");
    // The launch returns once the sign-in is posted; the reply is handled later, hence the wait
    // for the overview.
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    EXPECT_TRUE(alerts.empty());

    // Exactly one sign-in: any retry or duplicate post would show here as a second request.
    const auto requests = fixture.service().requestsTo(exam_service::kPathExamStart);
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::json &body = requests[0].body;
    const nlohmann::json p = profileJson(c.profile);
    const nlohmann::json &host = p.at("host");
    const nlohmann::json &dev = body.at("DEVICE_INFO");

    EXPECT_EQ(body.at("ENTRANCE_CODE"), kCode);
    EXPECT_EQ(body.at("OS"), "OSX");
    EXPECT_EQ(body.at("BUNDLE_ID"), p.at("bundle").at("identifier"));
    EXPECT_EQ(body.at("IMEI"), p.at("serialNumber"));
    EXPECT_EQ(dev.at("SERIAL"), p.at("serialNumber"));
    EXPECT_EQ(dev.at("PRODUCT_TYPE"), p.at("model"));
    EXPECT_EQ(dev.at("UDID"), p.at("uuid"));
    EXPECT_EQ(dev.at("MANUFACTURER"), "Apple");
    // Memory is sent in KiB, truncated to whole GiB: 17,179,869,184 bytes gives 16 after >>30,
    // then 16,777,216 after <<20. Anything under the next GiB is dropped.
    EXPECT_EQ(dev.at("MEMORY_CAPACITY"),
              std::to_string((host.at("physicalMemoryBytes").get<qint64>() >> 30) << 20));
    // The physical core count from sysctl, not the logical one.
    EXPECT_EQ(dev.at("CORE_QUANTITY"), std::to_string(p.at("sysctl").at("hw.physicalcpu").get<int>()));

    const nlohmann::json &wifi = p.at("wifi");
    // Only a joined network, an object with a string ssid, sends its hardware address and SSID
    // (47). RSSI (45) is sent whenever wifi is an object and is 0 otherwise.
    const bool joined = wifi.is_object() && wifi.at("ssid").is_string();
    EXPECT_EQ(dev.at("WIFI_ADDRESS"), joined ? wifi.at("hardwareAddress").get<std::string>() : "");
    EXPECT_EQ(extra(body, 47), joined ? wifi.at("ssid").get<std::string>() : "");
    EXPECT_EQ(extra(body, 45), std::to_string(wifi.is_object() ? wifi.at("rssi").get<int>() : 0));

    // The controller's address from the system profiler's whole report, whatever its layout and
    // however many reads it took.
    const nlohmann::json &bluetooth = p.at("bluetooth");
    // Both sides are upper-cased and hyphens turned into colons, so aa-bb and AA:BB compare equal.
    // QString::replace changes each string in place.
    if (bluetooth.is_object()) {
        QString address = QString::fromStdString(bluetooth.at("address").get<std::string>()).toUpper();
        QString sent = QString::fromStdString(dev.at("BLUETOOTH_ADDRESS").get<std::string>()).toUpper();
        EXPECT_EQ(sent.replace(u'-', u':'), address.replace(u'-', u':'));
    }
    // SMART is supported wherever a disk reports its status, NVMe or SATA.
    EXPECT_TRUE(qobject_cast<getInfo *>(delegate->deviceInfo())->isSupportSMART());
    // The controller's reader the launch keeps answers after the key scan that used it is gone.
    const SMCSensors *sensors = LaunchSequence::smcSensors();
    // smcSensors() must outlive the key scan. Its values are empty exactly when the profile has no
    // SMC.
    ASSERT_NE(sensors, nullptr);
    EXPECT_EQ(sensors->allValues().isEmpty(), !p.at("smc").at("present").get<bool>());

    const nlohmann::json &camera = p.at("camera");
    EXPECT_EQ(dev.at("FRONT_CAMERA_ID"), camera.is_object() ? camera.at("uniqueID").get<std::string>() : "");
    // SERIAL_INFO repeats the camera id and serial already in DEVICE_INFO.
    EXPECT_EQ(body.at("SERIAL_INFO").at("FRONT_CAMERA_ID"), dev.at("FRONT_CAMERA_ID"));
    EXPECT_EQ(body.at("SERIAL_INFO").at("SERIAL"), p.at("serialNumber"));

    EXPECT_EQ(extra(body, 1), host.at("localizedName"));
    EXPECT_EQ(extra(body, 3), p.at("bundle").at("identifier"));
    EXPECT_EQ(extra(body, 4), p.at("bundle").at("shortVersion"));
    EXPECT_EQ(extra(body, 5), host.at("timeZoneAbbreviation"));
    // A profile without ubiquityIdentityToken counts as false and sends "0".
    EXPECT_EQ(extra(body, 28), host.value("ubiquityIdentityToken", false) ? "1" : "0");
    EXPECT_EQ(extra(body, 46),
              p.at("biometrics").at("canEvaluateOwnerAuthentication").get<bool>() ? "1" : "0");
    // hw.pagesize times 1024: 4096 gives 4194304, 16384 gives 16777216.
    EXPECT_EQ(extra(body, 52), std::to_string(p.at("sysctl").at("hw.pagesize").get<qint64>() * 1024));
    const qint64 boot = p.at("sysctl").at("kern.boottime").get<qint64>();
    // Boot time is rendered in the profile's zone, not the test host's, to the minute. Rendering
    // it in the host zone would break on any host in another zone.
    const QTimeZone zone(QByteArray::fromStdString(host.at("timeZone").get<std::string>()));
    EXPECT_EQ(extra(body, 42),
              QDateTime::fromSecsSinceEpoch(boot).toTimeZone(zone).toString("yyyy/MM/dd HH:mm").toStdString());
    // std::stoll throws on a non-numeric result, which also fails the test.
    EXPECT_GT(std::stoll(extra(body, 43)), 0);

    // The EXTRA_ID numbers, in order.
    std::vector<std::string> ids;
    // The full EXTRA_ID sequence is fixed; an added, missing or reordered entry breaks the
    // comparison.
    for (const auto &entry : body.at("EXTRA_INFO"))
        ids.push_back(entry.at("EXTRA_ID").get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "23", "24", "28", "42", "43",
                                             "45", "46", "47", "52", "55", "60", "61", "79", "80", "81",
                                             "82", "83"}));

    // One DISK_INFO record per internal disk, each with a SMART state.
    const auto *disks = qobject_cast<getDiskInfo *>(delegate->diskInfo());
    // One record per disk the probe holds, each internal and with a non-empty SMART state.
    ASSERT_NE(disks, nullptr);
    ASSERT_EQ(body.at("DISK_INFO").size(), size_t(disks->disks().size()));
    for (const auto &record : body.at("DISK_INFO")) {
        EXPECT_EQ(record.at("IS_INTERNAL"), "1");
        EXPECT_FALSE(record.at("IS_SMART").get<std::string>().empty());
    }

    // The run of the reply.
    const auto model = exam_service::findModel(p.at("model").get<std::string>());
    ASSERT_TRUE(model);
    std::vector<std::string> examKeys;
    // allKeys() mixes page and separator keys with exam rows; the filter keeps only the exam rows.
    for (const QString &key : delegate->allKeys())
        if (key != "separator" && key != "ResultPage" && key != "ContactPage" && key != "WarrantyPage")
            examKeys.push_back(key.toStdString());
    EXPECT_EQ(examKeys, c.examKeys);
    // A missing TestCount maps to -1, which never equals a list size.
    EXPECT_EQ(delegate->TestCount().value_or(-1), int(c.examKeys.size()));
    EXPECT_FALSE(delegate->ExamToken().isEmpty());
    EXPECT_EQ(delegate->MacBookInfoDict().value("USB_TYPEC").toInt(), model->usbTypeC);
    EXPECT_EQ(delegate->ExamConfigDict().value("1015").toMap().value("SPEED_DIFFERENT_TARGET").toInt(),
              model->speedDifferentTarget);
    auto *info = qobject_cast<getInfo *>(delegate->deviceInfo());
    // The product-name look-up points at a closed port, so the market name must match the service
    // table's entry.
    EXPECT_EQ(info->ModelNameFromWeb().toStdString(), model->marketName);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, LaunchPerProfile,
    ::testing::Values(
        ProfileCase{"mbp15-intel-touchbar",
                    {"BatteryHealth", "Temperature", "Fan", "DiskSMART", "Bluetooth", "WiFi", "Keyboard",
                     "KeyboardLed", "TouchPad", "LeftClick", "RightClick", "FiveFingerTouch", "ForceTouch",
                     "TouchBar", "TouchID", "Camera", "Display", "Microphone", "LeftSpeaker", "RightSpeaker",
                     "Headphone", "HeadphoneJack", "USB", "ChargePort", "LightSensor", "SystemInfo"}},
        ProfileCase{"mbp18-apple-silicon",
                    {"BatteryHealth", "Temperature", "Fan", "DiskSMART", "Bluetooth", "WiFi", "Keyboard",
                     "KeyboardLed", "TouchPad", "LeftClick", "RightClick", "FiveFingerTouch", "ForceTouch",
                     "TouchID", "Camera", "Display", "Microphone", "LeftSpeaker", "RightSpeaker", "Headphone",
                     "HeadphoneJack", "USB", "HDMI", "SDcard", "ChargePort", "LightSensor", "SystemInfo"}},
        ProfileCase{"mba-m2",
                    {"BatteryHealth", "Temperature", "DiskSMART", "Bluetooth", "WiFi", "Keyboard",
                     "KeyboardLed", "TouchPad", "LeftClick", "RightClick", "FiveFingerTouch", "ForceTouch",
                     "TouchID", "Camera", "Display", "Microphone", "LeftSpeaker", "RightSpeaker", "Headphone",
                     "HeadphoneJack", "USB", "ChargePort", "LightSensor", "SystemInfo"}},
        // A desktop: the notebook exams (the keyboard among them) leave the run.
        ProfileCase{"imac-intel",
                    {"Temperature", "Fan", "DiskSMART", "Bluetooth", "WiFi", "Camera", "Display", "Microphone",
                     "LeftSpeaker", "RightSpeaker", "Headphone", "HeadphoneJack", "USB", "SDcard",
                     "LightSensor", "SystemInfo"}},
        // SATA disk only, German tools, every output in pieces.
        ProfileCase{"mbp13-sata",
                    {"BatteryHealth", "Temperature", "Fan", "DiskSMART", "Bluetooth", "WiFi", "Keyboard",
                     "KeyboardLed", "TouchPad", "LeftClick", "RightClick", "FiveFingerTouch", "Camera", "Display",
                     "Microphone", "LeftSpeaker", "RightSpeaker", "Headphone", "HeadphoneJack", "USB", "SDcard",
                     "ChargePort", "LightSensor", "SystemInfo"}},
        // No built-in display, and a name with "M4": no headphone, fan or SMART exam.
        ProfileCase{"macmini-m4",
                    {"Temperature", "Bluetooth", "WiFi", "HeadphoneJack", "USB", "HDMI", "SystemInfo"}}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in parameter names, so the hyphens in
        // profile names become underscores.
        std::string name = info.param.profile;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A tool stuck at launch ends at its time limit while the window's event loop keeps turning, and
// counts as no answer: the Bluetooth facts come from the registry, as when the report fails.
TEST_F(LaunchTest, StuckToolEndsAtItsLimitWhileTheWindowKeepsTurning)
{
    // Any reply of 1.0.0 is judged not newer than the profile's own version, so the version check
    // passes.
    fixture.service().setVersion("1.0.0");
    QTemporaryDir dir;
    const QString toolLog = dir.filePath("tools.log");
    // The simulated tools append each call they receive to this log.
    qputenv("TESSIV_TOOL_LOG", QFile::encodeName(toolLog));
    // The Bluetooth report is the launch's last tool: ticks after it was asked for come only
    // while the launch waits for it.
    qputenv("TESSIV_TOOL_FAIL", "hang:system_profiler -json SPBluetoothDataType");
    // TESSIV_TOOL_FAIL hangs that one call. The time limit is capped at 3 for this test, and the
    // guard undoes the cap and both variables however the test ends.
    CustomUtil::setTimeLimitCapForTesting(3);
    const auto restore = qScopeGuard([] {
        CustomUtil::setTimeLimitCapForTesting(0);
        qunsetenv("TESSIV_TOOL_FAIL");
        qunsetenv("TESSIV_TOOL_LOG");
    });
    // A tick counts once the stuck tool runs: its process seen with its command line (from its
    // exec on), or its call logged. The stand-in logs its call only once it has loaded the machine
    // profile, which a sanitizer build on a busy machine took more than the limit to do (at a load
    // of 84), while its process ran from the limit's start.
    const ProcessMark mark;
    // /proc/<pid>/cmdline holds NUL-separated arguments, so a search for the one word matches
    // whatever separates them. This works only where /proc exists.
    const auto toolRuns = [&mark] {
        for (const qint64 pid : mark.living()) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (command.open(QIODevice::ReadOnly) && command.readAll().contains("SPBluetoothDataType"))
                return true;
        }
        return false;
    };
    // launch() blocks this thread, so the 5 ms timer can fire during it only if the launch keeps
    // the event loop turning while it waits.
    QTimer ticker;
    int ticksWhileStuck = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        QFile log(toolLog);
        // A tick counts only once the hung call is logged or its process is seen. Ticks from
        // before the launch reached the report do not count.
        if ((log.open(QIODevice::ReadOnly) && log.readAll().contains("SPBluetoothDataType")) || toolRuns())
            ++ticksWhileStuck;
    });
    ticker.start(5);

    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ticker.stop();
    // At least one tick while the tool hung shows that events were processed during the wait.
    EXPECT_GT(ticksWhileStuck, 0);
    EXPECT_TRUE(alerts.empty());

    // With the report gone, BluetoothDict must equal the properties of the last Bluetooth
    // controller entry in the registry.
    QList<platform::EntryId> controllers;
    platform::registry().matchingServices(platform::Matching::ofClass("IOBluetoothHCIController"), controllers);
    ASSERT_FALSE(controllers.isEmpty());
    EXPECT_EQ(delegate->BluetoothDict(), platform::registry().properties(controllers.last()));
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
}

// The launch's system tools run side by side: each is held at its start until every one of them
// has started (a launch that ran them one after another would start one at a time, each giving up
// its hold after kHoldSeconds: far longer than a busy machine takes to start the six side by side,
// and well within the tools' own time limits), and the launch then reads each answer once.
TEST_F(LaunchTest, ToolsRunSideBySideAndEachAnswerIsReadOnce)
{
    fixture.service().setVersion("1.0.0");
    // In seconds, through date +%s in the wrapper script below.
    constexpr int kHoldSeconds = 15;
    QTemporaryDir gate;
    const QString started = gate.filePath("started");
    const QString release = gate.filePath("release");
    const QString gaveUp = gate.filePath("gave-up");
    // Each wrapper appends its call to started, polls every 0.03 s for the release file for up to
    // kHoldSeconds, logs to gave-up if release never appeared, then execs the real simulated tool
    // with the same arguments.
    for (const char *tool : {"system_profiler", "diskutil"}) {
        QFile script(gate.filePath(tool));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\nend=$(( $(date +%s) + %6 ))\n"
                                    "while [ ! -e '%2' ] && [ $(date +%s) -lt $end ]; do sleep 0.03; done\n"
                                    "[ -e '%2' ] || echo \"$0 $*\" >> '%3'\n"
                                    "exec '%4/%5' \"$@\"\n")
                         .arg(started, release, gaveUp, QStringLiteral(TESSIV_BINARY_DIR "/tools/macos-tools"),
                              QLatin1String(tool), QString::number(kHoldSeconds))
                         .toUtf8());
        script.close();
        // Without the owner's execute bit, the PATH lookup would skip the wrapper and run the tool
        // directly.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The gate directory goes first, so both wrappers shadow the simulated tools; the guard
    // restores PATH on every exit.
    qputenv("PATH", QFile::encodeName(gate.path()) + ":" + path);
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    // Each start writes one line, so the count is the number of tool starts so far, and 0 before
    // the first.
    const auto lines = [&started] {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    // The default Mac's launch reads six tools: the display and hardware reports, diskutil for its
    // one disk, the NVMe and SATA reports and the Bluetooth report.
    constexpr qsizetype kLaunchTools = 6;
    // Creating release frees every held wrapper once all six have started. Run one after another,
    // the six never reach that count, each waits kHoldSeconds, and gave-up gets lines.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (lines() >= kLaunchTools)
            QFile(release).open(QIODevice::WriteOnly);
    });
    watch.start(10);

    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    watch.stop();
    QFile late(gaveUp);
    EXPECT_FALSE(late.exists()) << "tools started one after another; held in vain: "
                                << (late.open(QIODevice::ReadOnly) ? late.readAll().toStdString() : "");
    // More than six lines means some tool was started again instead of its answer being reused.
    EXPECT_EQ(lines(), kLaunchTools) << "a tool ran twice";
    // The answers came through: SMART from the reports, the Bluetooth facts from its report.
    EXPECT_TRUE(qobject_cast<getInfo *>(delegate->deviceInfo())->isSupportSMART());
    ASSERT_TRUE(delegate->BluetoothDict());
    // controller_properties shows the dictionary came from the report rather than from the
    // registry.
    EXPECT_TRUE(delegate->BluetoothDict()->contains("controller_properties"))
        << QJsonDocument::fromVariant(*delegate->BluetoothDict()).toJson().toStdString();
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
}

TEST_F(LaunchTest, NotAMacSendsItsTestLogAndQuitsWithoutSigningIn)
{
    // This profile fails the Mac check, and the launch ends before the sign-in. The log upload is
    // asynchronous, hence the wait for it.
    use("not-a-mac");
    ASSERT_EQ(launch(), LaunchSequence::Outcome::QuitNotAMac);
    ASSERT_TRUE(fixture.waitForRequests(exam_service::kPathExamLogUpload, 1));

    const nlohmann::json body = fixture.service().requestsTo(exam_service::kPathExamLogUpload)[0].body;
    EXPECT_EQ(body.at("EXAM"), "Standard PC (Q35 + ICH9, 2009)");
    EXPECT_EQ(body.at("IMEI"), "");
    // EXAM_LOG_JSON is a JSON string inside the body, parsed here and compared whole: one entry
    // with RESULT 1 and the model id in DATA.
    const auto log = nlohmann::json::parse(body.at("EXAM_LOG_JSON").get<std::string>());
    const nlohmann::json expected = nlohmann::json::array(
        {{{"EXAM", "Not A Mac"}, {"RESULT", 1}, {"REASON", ""},
          {"DATA", nlohmann::json::array({{{"Model ID", "Standard PC (Q35 + ICH9, 2009)"}}})}}});
    EXPECT_EQ(log, expected);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_Not_Mac"));
    EXPECT_EQ(terminated, std::vector<int>{0});
    // Letting queued events run first means a sign-in that was queued despite the quit would show
    // in the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.service().requestsTo(exam_service::kPathExamStart).empty());
}

TEST_F(LaunchTest, EmptyVersionReplyAsksToRetryThenGoesOn)
{
    // Two bad answers are queued before the configured one: an empty body and HTML, both judged
    // Failed. That makes three version requests and at least two Retry alerts.
    fixture.service().queueAnswers(exam_service::kPathVersion,
                                   {exam_service::Answer::raw(200, "", "text/plain"),
                                    exam_service::Answer::raw(200, "not a version", "text/html")});
    fixture.service().setVersion("1.0.0");
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    EXPECT_EQ(fixture.service().requestsTo(exam_service::kPathVersion).size(), 3u);
    ASSERT_GE(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_Check_New_Version_Error"));
    EXPECT_EQ(alerts[0].buttons, QStringList{CustomUtil::langStr("LOCALIZE_COMMON_RETRY")});
    EXPECT_EQ(alerts[1].message, alerts[0].message);
}

TEST_F(LaunchTest, FailedVersionCheckSaysWhatWentWrong)
{
    // The first check finds the service's port closed; the later ones reach it.
    QTcpServer probe;
    // Listening on port 0 and closing again leaves a local port that nothing serves, so the first
    // check is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    fixture.setEnv("TESSIV_API_BASE", QStringLiteral("https://127.0.0.1:%1/").arg(closedPort));
    // The first alert points the base URL back at the fixture, so each retry from then on reaches
    // the queued answers.
    LaunchAlerts::setResponderForTesting([this](const AlertSpec &alert) {
        alerts.push_back(alert);
        fixture.setEnv("TESSIV_API_BASE", fixture.baseUrl());
        return LaunchAlerts::kFirstButton;
    });
    // Answers queued in order: status 500, then a 200 with HTML, then a dropped connection, and
    // then the configured version. Together with the refusal, that gives four alerts.
    fixture.service().queueAnswers(exam_service::kPathVersion,
                                   {exam_service::Answer::raw(500, "<html>Internal error</html>", "text/html"),
                                    exam_service::Answer::raw(200, "<html>busy</html>", "text/html"),
                                    exam_service::Answer::dropped()});
    fixture.service().setVersion("1.0.0");
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);

    // Expected informative texts, one per failure in the order above; the 500 is filled into the
    // status text.
    const QStringList happened{CustomUtil::langStr("LOCALIZE_REQUEST_REFUSED"),
                               CustomUtil::langStr("LOCALIZE_REQUEST_STATUS").arg(500),
                               CustomUtil::langStr("LOCALIZE_REQUEST_UNREADABLE"),
                               CustomUtil::langStr("LOCALIZE_REQUEST_CONNECTION_LOST")};
    ASSERT_GE(alerts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(alerts[i].message, CustomUtil::localizedString("ALERT_Check_New_Version_Error")) << i;
        EXPECT_EQ(alerts[i].informative, happened[i]) << i;
    }
}

TEST_F(LaunchTest, NewerVersionOpensTheWebSiteAndQuits)
{
    // 3.10.0 is newer only under a part-by-part numeric comparison; compared as text, it would
    // sort below 3.2.1.
    fixture.service().setVersion("3.10.0"); // the profile's own version is 3.2.1
    ASSERT_EQ(launch(), LaunchSequence::Outcome::QuitForNewVersion);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_New_Version"));
    EXPECT_TRUE(alerts[0].informative.contains("3.2.1"));
    EXPECT_TRUE(alerts[0].informative.contains("3.10.0"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), LaunchSequence::kOfficialWebSite);
    EXPECT_EQ(terminated, std::vector<int>{0});
    // The newer version is kept on the delegate even though the program quits.
    EXPECT_EQ(delegate->LastestVersion(), "3.10.0");
}

TEST_F(LaunchTest, RefusedSignInShowsTheServicesTextAndRetries)
{
    fixture.service().setVersion("1.0.0");
    // Only the first sign-in is refused with -2; the retry gets the service's default success, so
    // there are two requests with the same code.
    fixture.service().queueAnswers(exam_service::kPathExamStart,
                                   {exam_service::Answer::withResult(-2, {{"MARKET_NAME", "MacBook Pro (13-inch, 2020)"}})});
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_Login_Fail_Title"));
    EXPECT_EQ(alerts[0].informative, CustomUtil::localizedString("API_ERROR_-2"));
    EXPECT_EQ(alerts[0].buttons, QStringList{CustomUtil::langStr("LOCALIZE_COMMON_RETRY")});
    const auto requests = fixture.service().requestsTo(exam_service::kPathExamStart);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body.at("ENTRANCE_CODE"), requests[1].body.at("ENTRANCE_CODE"));
}

TEST_F(LaunchTest, RefusedSignInSheetLeavesTheTitleInView)
{
    // The sheet itself on the program's window, as the operator sees it.
    LaunchAlerts::setResponderForTesting({});
    // Clearing the responder shows a real QMessageBox on the window instead of recording the
    // alert.
    fixture.service().setVersion("1.0.0");
    fixture.service().queueAnswers(exam_service::kPathExamStart, {exam_service::Answer::withResult(-2)});
    delegate = std::make_unique<AppDelegate>();
    window = std::make_unique<QMainWindow>();
    login = new LoginView;
    window->setCentralWidget(login);
    // A fixed window size gives the sheet and the title a defined layout for the overlap check.
    window->resize(1200, 800);
    window->show();
    ASSERT_EQ(LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false}),
              LaunchSequence::Outcome::LoginPosted);
    QMessageBox *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->findChild<QMessageBox *>();
        return sheet && sheet->isVisible();
    }, 15000));
    EXPECT_EQ(sheet->text(), CustomUtil::localizedString("ALERT_Login_Fail_Title"));
    // Global coordinates for the title, so it can be compared with the sheet's frame geometry.
    const QRect title(login->titleLabel()->mapToGlobal(QPoint(0, 0)), login->titleLabel()->size());
    EXPECT_FALSE(sheet->frameGeometry().intersects(title))
        << "sheet " << sheet->frameGeometry().y() << "+" << sheet->frameGeometry().height() << ", title "
        << title.y() << "+" << title.height();
    EXPECT_TRUE(window->geometry().contains(sheet->frameGeometry().center())) << "the sheet stays on its window";

    // Retry signs in again.
    sheet->buttons().first()->click();
    // The first button is Retry; the second sign-in gets the default success and shows the
    // overview.
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
}

TEST_F(LaunchTest, SignInResultsThatOnlyTruncateToZeroAreRefusals)
{
    fixture.service().setVersion("1.0.0");
    // Both results truncate to 0 as an int: 4294967296 is 2^32, and 0.4 drops its fraction. Each
    // must count as a refusal with the -100 text, and the third request succeeds.
    fixture.service().queueAnswers(exam_service::kPathExamStart,
                                   {exam_service::Answer::withResult(4294967296LL),
                                    exam_service::Answer::withResult(0.4)});
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    ASSERT_EQ(alerts.size(), 2u);
    for (const AlertSpec &alert : alerts)
        EXPECT_EQ(alert.informative, ApiError::getErrorStringFromResponse(-100));
    EXPECT_EQ(fixture.service().requestsTo(exam_service::kPathExamStart).size(), 3u);
}

TEST_F(LaunchTest, WrongEntranceCodeIsRefusedByTheService)
{
    fixture.service().setVersion("1.0.0");
    // The handler accepts only its own code, which differs from kCode, so the sign-in is refused
    // with -2.
    fixture.service().setHandler(exam_service::kPathExamStart, [](const exam_service::ReceivedRequest &r) {
        return exam_service::signInReply(r.body, "z9z9z9");
    });
    int refused = 0;
    LaunchAlerts::setResponderForTesting([&](const AlertSpec &alert) {
        alerts.push_back(alert);
        ++refused;
        // Stop retrying after the first refusal: the handler keeps refusing.
        fixture.service().setHandler(exam_service::kPathExamStart, exam_service::signInHandler());
        // Because the handler is swapped before Retry is answered, the second attempt succeeds and
        // refused stays at 1.
        return LaunchAlerts::kFirstButton;
    });
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(alerts[0].informative, CustomUtil::localizedString("API_ERROR_-2"));
}

TEST_F(LaunchTest, FactoryEditionSettingRunsTheFactoryExamsTheServiceHandsOut)
{
    fixture.service().setVersion("1.0.0");
    // A refurbishing line's service: its rule hands the factory exams out as well.
    fixture.service().setHandler(exam_service::kPathExamStart, exam_service::signInHandler(true));
    // The edition variable is set only around the launch and cleared before any assertion can
    // return early, so it never leaks into later tests.
    qputenv("TESSIV_EDITION", "factory");
    const LaunchSequence::Outcome outcome = launch();
    qunsetenv("TESSIV_EDITION");
    ASSERT_EQ(outcome, LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    EXPECT_EQ(ControllCenter::shared().edition(), Edition::factory);
    EXPECT_TRUE(ControllCenter::shared().factoryMode());
    EXPECT_TRUE(ControllCenter::shared().noRecycleMode());
    const QStringList keys = delegate->allKeys();
    for (const char *factory : {"BatteryManual", "BatteryTest", "BatteryChargeTest", "MusicPlay", "SiriTest", "LocationTest"})
        EXPECT_TRUE(keys.contains(factory)) << factory;
    // The factory rule's run must not contain ExteriorAndAccessory.
    EXPECT_FALSE(keys.contains("ExteriorAndAccessory"));
}

TEST_F(LaunchTest, UnknownModelGetsNoModelInformationAndQuits)
{
    fixture.service().setVersion("1.0.0");
    // A success result without any model fields; the launch ends with one OK alert, opens the web
    // site and never shows the overview.
    fixture.service().setAnswer(exam_service::kPathExamStart,
                                exam_service::Answer::raw(200, R"({"RESULT": 0})", "application/json"));
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return !terminated.empty(); }));

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_Macbook_Info_Fail_Title"));
    EXPECT_EQ(alerts[0].buttons, QStringList{CustomUtil::langStr("LOCALIZE_COMMON_OK")});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), LaunchSequence::kOfficialWebSite);
    EXPECT_EQ(overviewShown, 0);
    // The built-in configuration stands in for the missing one; no run, no token.
    EXPECT_EQ(delegate->ExamConfigDict().size(), 12);
    // 12 is the number of entries in the built-in configuration that replaces the missing one.
    EXPECT_TRUE(delegate->ExamToken().isEmpty());
    EXPECT_FALSE(delegate->TestCount().has_value());
}

TEST_F(LaunchTest, SignInWaitsForTheScreenWhenTheLaunchPostsFirst)
{
    fixture.service().setVersion("1.0.0");
    delegate = std::make_unique<AppDelegate>();
    window = std::make_unique<QMainWindow>();
    // No sign-in screen exists yet, so the posted sign-in must wait; processEvents gives it a
    // chance to be sent too early.
    ASSERT_EQ(LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false}),
              LaunchSequence::Outcome::LoginPosted);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.service().requestsTo(exam_service::kPathExamStart).empty());

    // Showing the screen is what lets the waiting sign-in be sent, exactly once.
    window->setCentralWidget(new LoginView);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    EXPECT_EQ(fixture.service().requestsTo(exam_service::kPathExamStart).size(), 1u);
}

TEST_F(LaunchTest, EntranceCodeNeverReachesTheLog)
{
    fixture.service().setVersion("1.0.0");
    ASSERT_EQ(launch(), LaunchSequence::Outcome::LoginPosted);
    ASSERT_TRUE(waitUntil([&] { return overviewShown == 1; }));
    // Both the pending upload lines and the delegate's messages are searched for the code.
    for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs())
        EXPECT_FALSE(line.contains(kCode)) << line.toStdString();
    for (const QString &line : delegate->customMessages())
        EXPECT_FALSE(line.contains(kCode)) << line.toStdString();
}

} // namespace

namespace {

// Laying out the window at launch must not shrink it from the visible frame it was fitted to.
TEST_F(LaunchTest, LaunchKeepsTheWindowOnTheVisibleFrame)
{
    fixture.service().setVersion("1.0.0");
    delegate = std::make_unique<AppDelegate>();
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new LoginView);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    // The window is active before fitting, so the fitted size comes from the visible frame of its
    // screen.
    WindowFurniture::fitToVisibleFrame(window.get());
    const QSize fitted = window->size();
    // The fitted width must exceed the size hint; otherwise a layout that shrank the window back
    // to its hint would go unnoticed.
    ASSERT_GT(fitted.width(), window->sizeHint().width());

    ASSERT_EQ(LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false}),
              LaunchSequence::Outcome::LoginPosted);
    EXPECT_EQ(window->size(), fitted);
}

} // namespace

namespace {

// Return is the sign-in button's key: it signs in while the button is enabled, never while a
// sign-in runs.
TEST_F(LaunchTest, ReturnSignsInOnlyWhileTheButtonIsEnabled)
{
    fixture.service().setVersion("1.0.0");
    delegate = std::make_unique<AppDelegate>();
    // The view's sign-in reaches the delegate through the shared pointer, so it is set before the
    // view exists.
    AppDelegate::setShared(delegate.get());
    window = std::make_unique<QMainWindow>();
    login = new LoginView;
    window->setCentralWidget(login);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    QSignalSpy sent(login.data(), &LoginView::signInSent);

    // The button starts disabled, so the first Return must send nothing.
    ASSERT_FALSE(login->loginButton()->isEnabled());
    // The keyboard HID manager is open from the screen's appearance on.
    ASSERT_NE(login->hidManager(), nullptr);
    // The keyboard HID manager is expected open from the screen's appearance on.
    EXPECT_TRUE(login->hidManager()->isOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 0);

    login->loginButton()->setEnabled(true); // as after a refusal
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1);
    // Sending disables the button again, so a second Return during the sign-in would be ignored.
    EXPECT_FALSE(login->loginButton()->isEnabled());
    QSignalSpy handled(login.data(), &LoginView::signInHandled);
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; }));
    EXPECT_EQ(fixture.service().requestsTo(exam_service::kPathExamStart).size(), 1u);
}

} // namespace

namespace {

// The retail partner's availability check: a JSON post of the machine; 0 signs in, -1 ends the
// program, any other answer (another code, no JSON, a dropped connection) offers Retry.
class RecycleCheckTest : public LaunchTest
{
protected:
    void SetUp() override
    {
        LaunchTest::SetUp();
        // The partner's base URL is the same local service, reached at kPath.
        qputenv("TESSIV_RECYCLE_BASE", QByteArray::fromStdString(fixture.service().baseUrl()));
        fixture.service().setVersion("1.0.0");
        delegate = std::make_unique<AppDelegate>();
        AppDelegate::setShared(delegate.get());
        // The check body reads the machine from deviceInfo(), so the delegate needs a getInfo
        // before any check.
        delegate->setDeviceInfo(new getInfo(delegate.get()));
        window = std::make_unique<QMainWindow>();
        login = new LoginView;
        window->setCentralWidget(login);
        window->show();
    }
    void TearDown() override
    {
        qunsetenv("TESSIV_RECYCLE_BASE");
        LaunchTest::TearDown();
    }
    // A 200 answer with a JSON body and content type, the form the partner's replies take.
    static exam_service::Answer json(const std::string &body)
    {
        return exam_service::Answer::raw(200, body, "application/json");
    }
    static constexpr const char *kPath = "api/recycle/check";
};

TEST_F(RecycleCheckTest, RetriesUntilThePartnerAcceptsThenSignsIn)
{
    // Three non-accepting answers (another code, HTML and a dropped connection) each raise a Retry
    // alert; the fourth, result 0, leads to the sign-in.
    fixture.service().queueAnswers(kPath, {json(R"({"result": 3})"),
                                           exam_service::Answer::raw(200, "<html>busy</html>", "text/html"),
                                           exam_service::Answer::dropped(), json(R"({"result": 0})")});
    QSignalSpy handled(login.data(), &LoginView::recycleCheckHandled);
    NotificationCenter::defaultCenter().post(QStringLiteral("TavloCheckRecycleAvailability"));
    // One handled signal per answer, so four in all; the sign-in follows asynchronously and is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return fixture.service().requestsTo(exam_service::kPathExamStart).size() == 1; }));

    ASSERT_EQ(alerts.size(), 3u);
    for (const AlertSpec &alert : alerts) {
        EXPECT_EQ(alert.message, CustomUtil::localizedString("ALERT_Tavlo_Check_Retry"));
        EXPECT_EQ(alert.informative, CustomUtil::localizedString("ALERT_Tavlo_Check_Retry_Info"));
        EXPECT_EQ(alert.buttons, QStringList{CustomUtil::langStr("LOCALIZE_COMMON_RETRY")});
    }
    const auto checks = fixture.service().requestsTo(kPath);
    ASSERT_EQ(checks.size(), 4u);
    // The check is a JSON post that also asks for JSON back.
    EXPECT_EQ(checks[0].header("content-type"), "application/json");
    EXPECT_EQ(checks[0].header("accept"), "application/json");
    auto *info = qobject_cast<getInfo *>(delegate->deviceInfo());
    EXPECT_EQ(checks[0].body.at("device"), info->sysModelID().toStdString());
    EXPECT_EQ(checks[0].body.at("device_type"), "macbook");
    EXPECT_TRUE(checks[0].body.contains("market_name"));
    EXPECT_TRUE(terminated.empty());
}

TEST_F(RecycleCheckTest, RefusedMachineEndsTheProgramWithoutSigningIn)
{
    // -1 ends the program with the cannot-recycle alert, and no sign-in is sent.
    fixture.service().queueAnswers(kPath, {json(R"({"result": -1})")});
    QSignalSpy handled(login.data(), &LoginView::recycleCheckHandled);
    NotificationCenter::defaultCenter().post(QStringLiteral("TavloCheckRecycleAvailability"));
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; }));

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, CustomUtil::localizedString("ALERT_Tavlo_Cannot_Recycle"));
    EXPECT_EQ(alerts[0].informative, CustomUtil::localizedString("ALERT_Tavlo_Cannot_Recycle_Info"));
    EXPECT_EQ(terminated, std::vector<int>{0});
    EXPECT_TRUE(fixture.service().requestsTo(exam_service::kPathExamStart).empty());
}

} // namespace
