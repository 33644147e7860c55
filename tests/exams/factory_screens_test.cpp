// The screens only a factory-mode run holds, each on its own in virtual time against the local
// exam service: the battery report judged by the operator, the battery discharge and the charge
// under load, the music playback and Siri.
#include "exams/power/battery_information.h"
#include "exams/bundle_script.h"
#include "exams/input/siri_view_controller.h"
#include "exams/media/music_play_test_view_controller.h"
#include "exams/power/battery_charge_test_view_controller.h"
#include "exams/power/battery_load_rules.h"
#include "exams/power/battery_manual_view_controller.h"
#include "exams/power/battery_test_view_controller.h"
#include "exams/power/cpu_load.h"
#include "platform/bundle_resources.h"
#include "platform/power_sources.h"
#include "platform/sim_audio_control.h"
#include "platform/sim_control.h"
#include "probes/battery_report.h"
#include "service/quenvo_log_sender.h"
#include "shell/tab_view_controller.h"
#include "support/exam_service_fixture.h"
#include "support/machine_screen_test_base.h"
#include "support/process_mark.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// FactoryScreen runs each factory-only screen on the Intel touch-bar profile with a fixed serial
// number and the exam token "token-1". Every upload to the exam service is expected to carry that
// token.
class FactoryScreen : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        delegate.setExamToken("token-1");
    }
    void TearDown() override
    {
        dropScreen(screen);
        // After the screen is dropped, any CPU load processes are killed, the load clock is
        // cleared and the battery is returned to measured load. This keeps virtual-time drain and
        // load from leaking into the next test.
        CpuLoad::shared().killAll();
        platform::sim::setLoadClock({});
        platform::sim::followMeasuredLoad();
        MachineScreenTestBase::TearDown();
    }
    // The exam between two others.
    void rows(const QString &key)
    {
        // Row 2 is the exam under test, and -1 marks each exam row as not yet tested.
        delegate.setAllKeys({"Keyboard", "separator", key, "separator", "Fan"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
    }
    int mark() const { return delegate.checkKeys().value(2); }
    int selectedRow() const { return delegate.SelectedRow().value_or(-99); }

    template<class Screen>
    Screen *show()
    {
        // A screen is created only on the first call, and later calls reappear the same object.
        // Callers must therefore ask for the type it was first created with, because the cast is
        // unchecked; the charge test resets the pointer before showing a new one.
        if (!screen)
            screen = std::make_unique<Screen>();
        appear(*screen);
        return static_cast<Screen *>(screen.get());
    }
    void hide() { screen->viewWillDisappear(); }
    // Lets queued moves and replies arrive.
    static void turnEventLoop()
    {
        // A fixed three passes, so that work posted while handling earlier queued events is also
        // delivered.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static bool logged(const QString &text)
    {
        // A substring match over the logs the sender still holds, so the tests can check a
        // fragment such as "DischargePercentage = 6." without the rest of the line.
        const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
    }
    std::vector<exam_service::ReceivedRequest> received(const char *path, size_t count)
    {
        // A timeout records a failure but still returns what arrived. The result holds every
        // request to the path so far, not only new ones, which is why the second appearance
        // expects two.
        EXPECT_TRUE(service.waitForRequests(path, count));
        turnEventLoop();
        return service.service().requestsTo(path);
    }

    void answer(int response) { answerSheet(*screen, response); }
    // The battery's charge in mAh of its maximum, as the registry holds it.
    static void battery(qint64 current, qint64 maximum)
    {
        // Both raw capacity keys are written on the same registry entry the battery report reads.
        const auto entry = platform::sim::entryById("battery");
        platform::sim::setRegistryProperty(entry, "AppleRawCurrentCapacity", current);
        platform::sim::setRegistryProperty(entry, "AppleRawMaxCapacity", maximum);
    }
    static void plugCharger() { platform::sim::setExternalPower(QVariantMap{{"Watts", 87}, {"Name", "87W USB-C Power Adapter"}}); }
    // std::nullopt removes external power altogether, and the time-remaining estimate goes back to
    // its on-battery value.
    static void unplugCharger() { platform::sim::setExternalPower(std::nullopt); }
    // Battery screens: the simulated battery runs on virtual time at full load.
    static void loadedMachineInVirtualTime()
    {
        // The load clock reads virtual time, so TimeSeam::advance and ticks drain the simulated
        // battery at the set load without real waiting.
        platform::sim::setLoadClock([] { return TimeSeam::nowMs(); });
        platform::sim::setCpuLoad(1.0);
    }
    std::vector<exam_service::ReceivedRequest> testLogs(size_t count) { return received("api/app/exam/log/upload", count); }

    // This is the local exam service; uploads and extras are read back from it through received().
    ExamServiceFixture service;
    std::unique_ptr<TestViewController> screen;
};

// ---- Battery report judged by the operator ----

TEST_F(FactoryScreen, BatteryManualShowsTheReportAndUploadsItAtEveryAppearance)
{
    // The table has nine rows, while the uploaded extras hold eleven entries. Entry 0 and table
    // row 5 both hold the cycle count, 137 in this profile.
    rows("BatteryManual");
    auto *s = show<BatteryManualViewController>();
    ASSERT_EQ(s->batteryInfoTable()->rowCount(), 9);
    EXPECT_EQ(s->batteryInfoTable()->item(0, 1)->text(), "D865033Y2CXF9CPAW");
    EXPECT_EQ(s->batteryInfoTable()->item(8, 1)->text(), "94.2 %");
    // The verdict buttons stay hidden until Start is pressed.
    EXPECT_FALSE(s->passButton()->isVisibleTo(s));
    EXPECT_TRUE(logged("Battery Manual View Did Appear"));
    auto extras = received("api/app/exam/update", 1);
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].body["EXAM_TOKEN"], "token-1");
    ASSERT_EQ(extras[0].body["EXAM_EXTRAS"].size(), 11u);
    EXPECT_EQ(extras[0].body["EXAM_EXTRAS"][0]["RESULT"], "137");

    // The report is the one read at load: a later change shows only in a new screen.
    platform::sim::setRegistryProperty(platform::sim::entryById("battery"), "CycleCount", 500);
    // A changed cycle count is not shown on reappearance of the same screen. The second upload
    // still sends 137 because the report read at load is kept.
    hide();
    show<BatteryManualViewController>();
    extras = received("api/app/exam/update", 2);
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[1].body["EXAM_EXTRAS"][0]["RESULT"], "137");
    EXPECT_EQ(s->batteryInfoTable()->item(5, 1)->text(), "137");
}

TEST_F(FactoryScreen, BatteryManualWithoutABatteryShowsItsOwnUnknown)
{
    // This desktop profile has no battery. Every row except the cycle count, which reads 0, falls
    // back to the screen's own unknown text, and the last extra reads "Unknown".
    useMachine("imac-intel");
    rows("BatteryManual");
    auto *s = show<BatteryManualViewController>();
    ASSERT_EQ(s->batteryInfoTable()->rowCount(), 9);
    for (int row = 0; row < 9; ++row) {
        if (row != 5) { // the cycle count reads 0
            EXPECT_EQ(s->batteryInfoTable()->item(row, 1)->text(), BatteryInformation::unknownAgeText()) << row;
        }
    }
    const auto extras = received("api/app/exam/update", 1);
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].body["EXAM_EXTRAS"][10]["RESULT"], "Unknown");
}

TEST_F(FactoryScreen, BatteryManualVerdictsAreTheOperatorsAndAnAutoRunMovesOn)
{
    rows("BatteryManual");
    delegate.setCheckKeys({-1, -3, 1, -3, -1}); // passed before
    auto *s = show<BatteryManualViewController>();
    // Start records -1 even though the row was passed before, so a new run always begins from not
    // tested.
    s->startButton()->click();
    EXPECT_EQ(marks, QStringList{"BatteryManual:-1"});
    EXPECT_TRUE(s->passButton()->isVisibleTo(s));
    EXPECT_FALSE(s->startButton()->isVisibleTo(s));
    s->startButton()->click(); // stop: the row is -1 now
    s->startButton()->click(); // so this Start records nothing
    EXPECT_EQ(marks, QStringList{"BatteryManual:-1"});

    // The auto run is switched on before Fail, so the failure both records 0 and moves the
    // selection to row 4 once the event loop turns.
    AutoRunControl::AutoRun()->setRunning(true);
    s->failButton()->click();
    EXPECT_EQ(marks.last(), "BatteryManual:0");
    EXPECT_TRUE(logged("Battery Manual Test Failed"));
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusFailed);
    turnEventLoop();
    EXPECT_EQ(selectedRow(), 4);

    // Shown again during the auto run: the table is filled first, then the test starts.
    hide();
    show<BatteryManualViewController>();
    // Under the auto run, a new appearance starts the test by itself, with the table already
    // filled.
    EXPECT_TRUE(s->isTesting());
    EXPECT_EQ(s->batteryInfoTable()->rowCount(), 9);
    s->passButton()->click();
    EXPECT_EQ(marks.last(), "BatteryManual:1");
    turnEventLoop();
    EXPECT_EQ(selectedRow(), 4);
}

TEST_F(FactoryScreen, BatteryManualTimeOutMovesOnWithoutAVerdict)
{
    rows("BatteryManual");
    auto *s = show<BatteryManualViewController>();
    s->startButton()->click();
    // Sixteen ticks run one past the 15-second count. The screen moves on without recording
    // anything.
    ticks(16); // no auto run: it moves on all the same
    EXPECT_TRUE(marks.isEmpty()) << "nothing recorded: the row was and stays not tested";
    EXPECT_EQ(selectedRow(), 2);
    turnEventLoop();
    // The move to row 4 is queued: the selection is still 2 until events are processed.
    EXPECT_EQ(selectedRow(), 4);
    EXPECT_TRUE(s->isTesting());
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");

    // The controls stay those of a test, the count stays stopped, and Fail still records.
    EXPECT_TRUE(s->failButton()->isVisibleTo(s));
    // The stopped count does not resume; the label stays at 15 while the Fail button still records
    // 0.
    ticks(5);
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");
    s->failButton()->click();
    EXPECT_EQ(marks.last(), "BatteryManual:0");
}

// ---- Battery charge under load ----

TEST_F(FactoryScreen, ChargeTestOnBatteryPowerOnlyAsksForTheAdapter)
{
    // The estimates 14520 and -1 are both on-battery values. For each, Start shows the adapter
    // sheet, starts no load and leaves the 30-second count untouched, even after the sheet is
    // answered.
    rows("BatteryChargeTest");
    auto *s = show<BatteryChargeTestViewController>();
    EXPECT_EQ(s->outlets().countDownLabel->text(), "30");
    for (const double estimate : {14520.0, -1.0}) { // -1.0: still computing, not external power
        platform::sim::setTimeRemaining(estimate);
        s->startButton()->click();
        ASSERT_NE(s->attachedSheet(), nullptr);
        EXPECT_FALSE(s->isTesting());
        EXPECT_TRUE(marks.isEmpty());
        EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
        ticks(3);
        EXPECT_EQ(s->outlets().countDownLabel->text(), "30");
        answer(1000);
        EXPECT_EQ(s->currentCountDownTime(), 30);
    }
    EXPECT_FALSE(BatteryChargeTestViewController::isMacBookCharging());
}

TEST_F(FactoryScreen, ChargeTestOnTheChargerJudgesASecondAfterStart)
{
    struct Case
    {
        const char *name;
        bool capacity;
        int mark;
    };
    // The report with capacity keys judges a pass (1); with both capacity keys removed it judges a
    // fail (0).
    for (const Case c : {Case{"report with a capacity", true, 1}, Case{"report without", false, 0}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh screen, since show() reuses an existing one.
        screen.reset();
        marks.clear();
        rows("BatteryChargeTest");
        plugCharger();
        EXPECT_TRUE(BatteryChargeTestViewController::isMacBookCharging());
        if (!c.capacity)
            for (const char *key : {"AppleRawCurrentCapacity", "CurrentCapacity"})
                platform::sim::removeRegistryProperty(platform::sim::entryById("battery"), key);
        AutoRunControl::AutoRun()->setRunning(true);
        auto *s = show<BatteryChargeTestViewController>(); // the auto run starts it
        EXPECT_TRUE(s->isTesting());
        EXPECT_EQ(marks, QStringList{"BatteryChargeTest:-1"});
        // Four load processes run while the charge test is under way, and all are gone once the
        // verdict comes.
        EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
        // The verdict falls exactly at 1000 ms of virtual time: 999 ms is still testing and one
        // more millisecond ends it.
        TimeSeam::advance(999);
        EXPECT_TRUE(s->isTesting());
        TimeSeam::advance(1);
        EXPECT_EQ(marks.last(), QStringLiteral("BatteryChargeTest:%1").arg(c.mark));
        EXPECT_FALSE(s->isTesting());
        EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
        EXPECT_EQ(s->outlets().countDownLabel->text(), "30");
        ticks(5);
        EXPECT_EQ(marks.size(), 2) << "the verdict comes once";
        // The verdict lands before the first sample, so the sample array is still empty.
        EXPECT_TRUE(s->testLogArray().isEmpty()) << "the verdict comes before the first sample";
        turnEventLoop();
        EXPECT_EQ(selectedRow(), 4);

        // With capacity one log upload is expected, without it two; the last one is checked. Its
        // RESULT is "0" in both cases and its IMEI is the serial number.
        const auto logs = testLogs(c.capacity ? 1 : 2);
        const auto &body = logs.back().body;
        EXPECT_EQ(body["EXAM"], "Battery_Test");
        EXPECT_EQ(body["RESULT"], "0");
        EXPECT_EQ(body["IMEI"], "C02XG0FDH7JY");
        EXPECT_EQ(body["EXAM_LOG_JSON"]["EXAM"], "Battery_Log");
        EXPECT_EQ(body["EXAM_LOG_JSON"]["RESULT"], "0");
        hide();
        AutoRunControl::AutoRun()->setRunning(false);
        // The profile is loaded again after each case, so the next one starts from the profile's
        // battery registry.
        useMachine("mbp15-intel-touchbar");
    }
}

// ---- The simulated battery ----

TEST_F(FactoryScreen, SimulatedBatteryFallsUnderLoadAndRisesOnTheCharger)
{
    loadedMachineInVirtualTime();
    // These tests' numbers fit 600 mA drawn at idle, 4600 mA at full load and a 3000 mA gain on
    // the charger. Over a quarter hour at full load that is 4600 × 0.25 = 1150 mAh, so 5000 falls
    // to 3850.
    platform::sim::setBatteryCurrents(600, 4000, 3000);
    battery(5000, 6284);
    auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    TimeSeam::advance(3600 * 1000 / 4); // a quarter of an hour at full load: 1150 mAh
    report->update();
    EXPECT_EQ(report->currentCapacity().value_or(0), 3850);
    EXPECT_FALSE(report->isCharging());

    // The unread quarter still counts at full load when the report is next updated: 3850 − 1150 −
    // 150 = 2550.
    TimeSeam::advance(3600 * 1000 / 4); // another quarter at full load, not yet read
    platform::sim::setCpuLoad(0.0);
    TimeSeam::advance(3600 * 1000 / 4); // then idle: 150 mAh
    report->update();
    EXPECT_EQ(report->currentCapacity().value_or(0), 2550);

    plugCharger();
    // On the charger the estimate is -2.0, the value the power check answers with the unplug
    // sheet.
    EXPECT_EQ(platform::powerSources().timeRemainingEstimate(), -2.0);
    TimeSeam::advance(3600 * 1000 / 2); // 1500 mAh
    report->update();
    EXPECT_EQ(report->currentCapacity().value_or(0), 4050);
    EXPECT_TRUE(report->isCharging());
    // An hour at 3000 mA would reach 7050, but capacity stops at the maximum of 6284, and a full
    // battery no longer reports charging.
    TimeSeam::advance(3600 * 1000); // full, and no further
    report->update();
    EXPECT_EQ(report->currentCapacity().value_or(0), 6284);
    EXPECT_FALSE(report->isCharging());
    EXPECT_FALSE(BatteryChargeTestViewController::isMacBookCharging());
    unplugCharger();
    EXPECT_EQ(platform::powerSources().timeRemainingEstimate(), 14520.0);
}

// ---- Battery discharge ----

TEST(BatteryLoadRules, PowerCheckAndDischargeVerdict)
{
    using BatteryLoadRules::PowerCheck;
    // Above 80 % the load starts, whether the estimate is a time or -1 (still computing). An
    // estimate of -2 (on external power) asks to unplug. A level of 80 % or less, or no level at
    // all, asks to charge.
    const struct
    {
        std::optional<double> level;
        double estimate;
        PowerCheck expected;
    } checks[] = {
        {80.01, 14520.0, PowerCheck::startLoad}, {80.01, -1.0, PowerCheck::startLoad},
        {80.01, -2.0, PowerCheck::unplug},       {80.0, 14520.0, PowerCheck::charge},
        {80.0, -2.0, PowerCheck::charge},        {std::nullopt, 14520.0, PowerCheck::charge},
    };
    for (const auto &c : checks)
        EXPECT_EQ(BatteryLoadRules::powerCheck(c.level, c.estimate), c.expected) << c.level.value_or(-1) << " " << c.estimate;
    // The level is current over maximum as a percentage: 4000 / 5000 gives 80.0. A zero or
    // negative value on either side gives no level.
    EXPECT_EQ(BatteryLoadRules::chargeLevel(4000, 5000), 80.0);
    EXPECT_EQ(BatteryLoadRules::chargeLevel(0, 0), std::nullopt);
    EXPECT_EQ(BatteryLoadRules::chargeLevel(3000, -6000), std::nullopt); // never a negative level
    EXPECT_EQ(BatteryLoadRules::chargeLevel(-3000, 6000), std::nullopt);

    // Against a maximum of 10000, a drop from 6000 to 5000 uses exactly 10 points and passes,
    // while 4999 uses 10.01 and fails. A gain passes, and a missing start sample fails.
    const struct
    {
        std::optional<qint64> start, end;
        qint64 maximum;
        bool passes;
    } verdicts[] = {
        {6000, 5000, 10000, true},  // exactly 10.0 points
        {6000, 4999, 10000, false}, // 10.01
        {5000, 5100, 10000, true},  // gained charge
        {std::nullopt, 5000, 10000, false}, // no sample taken
    };
    for (const auto &v : verdicts)
        EXPECT_EQ(BatteryLoadRules::dischargePasses(BatteryLoadRules::usedShare(v.start, v.end, v.maximum)), v.passes)
            << v.start.value_or(-1) << " -> " << v.end.value_or(-1);
}

TEST_F(FactoryScreen, DischargeRunsThreeHundredSecondsOfLoadAndSendsItsSamples)
{
    loadedMachineInVirtualTime();
    battery(6000, 6284);
    rows("BatteryTest");
    auto *s = show<BatteryTestViewController>();
    // The discharge counts 300 seconds, and before Start the first value label shows the
    // registry's current capacity.
    EXPECT_EQ(s->outlets().countDownLabel->text(), "300");
    EXPECT_EQ(s->valueLabels()[0]->text(), "6000 mAh");
    s->startButton()->click();
    EXPECT_EQ(marks, QStringList{"BatteryTest:-1"});
    // Start records -1, runs four load processes and begins sampling at once.
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    EXPECT_TRUE(s->isSampling());
    ticks(3);
    EXPECT_EQ(s->startCapacity().value_or(0), 6000 - 3) << "the first sample, 3 s into the load, is the start";
    EXPECT_EQ(s->outlets().countDownLabel->text(), "297");
    // A key press passes by without touching the count.
    platform::sim::injectKeyDown(0, "a");
    // A sample is taken every 3 seconds, so the 300 ticks so far give 100 samples. The verdict
    // comes on the next tick.
    ticks(297);
    EXPECT_TRUE(s->isTesting());
    EXPECT_EQ(s->testLogArray().size(), 100);
    ticks(1);
    EXPECT_EQ(marks.last(), "BatteryTest:1") << "300 s at 4.6 A use about 6 points";
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_FALSE(s->isSampling());
    EXPECT_EQ(s->outlets().countDownLabel->text(), "300");
    // The logged share matches the verdict: 300 s at 4.6 A is about 383 mAh, roughly 6 % of 6284.
    EXPECT_TRUE(logged("DischargePercentage = 6."));

    const auto logs = testLogs(1);
    const auto &log = logs[0].body["EXAM_LOG_JSON"];
    EXPECT_EQ(logs[0].body["EXAM"], "Battery_Test");
    const auto &samples = log["DATA"][0]["Battery_Log"];
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(samples[0]["Capacity"], "5997");
    // The last sample lies more than 370 mAh below the first: 297 s at 4.6 A drain about 380 mAh.
    EXPECT_LT(std::stoi(samples[99]["Capacity"].get<std::string>()), 5997 - 370);
    EXPECT_EQ(samples[0]["Temperature"], "3012");
    EXPECT_FALSE(samples[0]["Date"].get<std::string>().empty());
}

TEST_F(FactoryScreen, DischargeFailsAWeakBattery)
{
    loadedMachineInVirtualTime();
    // A full-load draw of 40600 mA removes about 3383 mAh over 300 s, roughly 54 % of 6284. That
    // is far past the 10-point limit, so the verdict is a fail, still with one log upload.
    platform::sim::setBatteryCurrents(600, 40000, 3000);
    battery(6000, 6284);
    rows("BatteryTest");
    auto *s = show<BatteryTestViewController>();
    s->startButton()->click();
    ticks(301);
    EXPECT_EQ(marks.last(), "BatteryTest:0");
    EXPECT_EQ(testLogs(1).size(), 1u);
}

TEST_F(FactoryScreen, DischargePowerCheckSheets)
{
    loadedMachineInVirtualTime();
    rows("BatteryTest");
    // Exactly 80 %: the charge sheet; closing it stops without a verdict.
    battery(4000, 5000);
    // 4000 of 5000 is exactly 80 %, which is not above the limit, so Start shows the charge sheet
    // and no load runs.
    auto *s = show<BatteryTestViewController>();
    s->startButton()->click();
    ASSERT_NE(s->attachedSheet(), nullptr);
    EXPECT_TRUE(s->attachedSheet()->text().contains("80"));
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    ticks(20);
    EXPECT_EQ(s->outlets().countDownLabel->text(), "300") << "no countdown before the load";
    answer(1000);
    EXPECT_FALSE(s->isTesting());
    EXPECT_EQ(marks, QStringList{"BatteryTest:-1"});

    // On the charger: the unplug sheet comes back until the adapter is gone, then the load starts.
    hide();
    // 6000 of 6284 is above 80 %, but the charger makes the estimate -2, so the unplug sheet
    // appears instead.
    battery(6000, 6284);
    plugCharger();
    show<BatteryTestViewController>();
    s->startButton()->click();
    answer(1000);
    ASSERT_NE(s->attachedSheet(), nullptr) << "still plugged in";
    unplugCharger();
    // Only the answer given after the adapter is gone starts the load; the countdown then drops to
    // 299 after one tick.
    answer(1000);
    EXPECT_EQ(s->attachedSheet(), nullptr);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    ticks(1);
    EXPECT_EQ(s->outlets().countDownLabel->text(), "299");

    // The sheet's second button fails the item and sends the log; the third gives up, and an
    // auto run shows the next exam.
    hide();
    plugCharger();
    show<BatteryTestViewController>();
    s->startButton()->click();
    // The charger is still plugged, so this Start brings the unplug sheet again and its second
    // button is answered.
    answer(1001);
    EXPECT_EQ(marks.last(), "BatteryTest:0");
    EXPECT_EQ(testLogs(1).size(), 1u);
    AutoRunControl::AutoRun()->setRunning(true); // starts the idle screen
    // Switching the auto run on starts the idle screen. With the charger still plugged, that start
    // brings the unplug sheet back, and 1002 answers it.
    ASSERT_TRUE(s->isTesting());
    const int postsBefore = tabPosts;
    answer(1002);
    EXPECT_FALSE(s->isTesting());
    EXPECT_EQ(marks.last(), "BatteryTest:-1");
    EXPECT_EQ(tabPosts - postsBefore, 1);
    EXPECT_EQ(delegate.TabNumber().value_or(-1), TabViewController::getTabNumWithTableRowNew(4));
}

TEST_F(FactoryScreen, DischargeStartsAfreshAndLeavingEndsTheLoad)
{
    loadedMachineInVirtualTime();
    battery(6000, 6284);
    rows("BatteryTest");
    auto *s = show<BatteryTestViewController>();
    s->startButton()->click();
    ticks(30);
    // Thirty ticks at one sample every 3 seconds give 10 samples.
    EXPECT_EQ(s->testLogArray().size(), 10);
    s->startButton()->click(); // stop: no verdict
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    s->startButton()->click();
    ticks(9);
    // After Stop and a new Start, 9 ticks give 3 samples. The start capacity is taken from the new
    // run's first sample, not the earlier run's.
    EXPECT_EQ(s->testLogArray().size(), 3) << "a new Start keeps only its own samples";
    EXPECT_EQ(s->startCapacity().value_or(0), s->testLogArray().first().toMap().value("Capacity").toLongLong());

    hide();
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_FALSE(s->isSampling());
    // After hiding, 400 ticks pass without a verdict; the only marks are the -1 from each of the
    // two Starts.
    ticks(400);
    EXPECT_EQ(marks, (QStringList{"BatteryTest:-1", "BatteryTest:-1"}));
}

// ---- Music playback ----

class MusicScreen : public FactoryScreen
{
protected:
    void SetUp() override
    {
        FactoryScreen::SetUp();
        // The tone directory is a Qt resource path, which the screen joins with the file name to
        // build its URL.
        delegate.setTestTonesParentDirectory(":/tones");
        platform::sim::setAudioOutputState({false, 0.3f, 0.3f});
        rows("MusicPlay");
    }
    void TearDown() override
    {
        FactoryScreen::TearDown();
        // The master-volume failure is cleared and the output source put back on the internal
        // speaker, so later tests do not inherit the audio state a test set.
        platform::sim::failAudioProperty(platform::kAudioHardwareServiceDeviceProperty_VirtualMasterVolume, 0, platform::kAudioNoError);
        platform::sim::setOutputDataSource(platform::kDataSourceInternalSpeaker);
    }
    static QList<platform::sim::AudioPropertyWrite> writesSince(qsizetype from)
    {
        return platform::sim::audioWriteLog().mid(from);
    }
};

TEST_F(MusicScreen, SetsTheMasterVolumeFirstPlaysAndRestoresTheVolume)
{
    auto *s = show<MusicPlayTestViewController>();
    EXPECT_EQ(s->urlStr(), ":/tones/music_play_test.wav");
    EXPECT_TRUE(s->passButton()->isVisibleTo(s));
    // The Pass button is visible from the start but only enabled once playing.
    EXPECT_FALSE(s->passButton()->isEnabled()) << "shown, disabled while idle";
    const qsizetype before = platform::sim::audioWriteLog().size();
    s->startButton()->click();
    EXPECT_EQ(marks, QStringList{"MusicPlay:-1"});
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(platform::sim::playingSounds(), 1);
    auto writes = writesSince(before);
    ASSERT_GE(writes.size(), 2);
    // Mute is written before the master volume, which is set to 0.8 directly rather than through
    // the hardware service.
    EXPECT_EQ(writes[0].address.mSelector, platform::kAudioDevicePropertyMute);
    EXPECT_EQ(writes[1].address.mSelector, platform::kAudioHardwareServiceDeviceProperty_VirtualMasterVolume);
    EXPECT_FALSE(writes[1].throughHardwareService);
    EXPECT_FLOAT_EQ(platform::audioBitsFloat(writes[1].value), 0.8f);
    EXPECT_TRUE(logged("set master volume successed"));
    EXPECT_FLOAT_EQ(platform::sim::audioOutputState().leftVolume, 0.8f);

    s->passButton()->click();
    EXPECT_EQ(marks.last(), "MusicPlay:1");
    EXPECT_FALSE(s->isPlaying());
    // Pass stops playback and puts the left volume back to the 0.3 set up before the test.
    EXPECT_FLOAT_EQ(platform::sim::audioOutputState().leftVolume, 0.3f) << "the volume comes back";
}

TEST_F(MusicScreen, LeavingThePageStopsTheMusicAndRestoresTheVolume)
{
    auto *s = show<MusicPlayTestViewController>();
    s->startButton()->click();
    ASSERT_TRUE(s->isPlaying());
    hide();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(platform::sim::playingSounds(), 0);
    EXPECT_FLOAT_EQ(platform::sim::audioOutputState().leftVolume, 0.3f);
    EXPECT_EQ(marks, QStringList{"MusicPlay:-1"}) << "leaving gives no verdict";
}

TEST_F(MusicScreen, AMasterVolumeRefusedSetsEachChannel)
{
    // With the master volume refused, the writes after the first two go to elements 1 and 2, one
    // per channel, and each channel ends at 0.8.
    platform::sim::failAudioProperty(platform::kAudioHardwareServiceDeviceProperty_VirtualMasterVolume, 0,
                                     platform::kAudioHardwareUnknownPropertyError);
    auto *s = show<MusicPlayTestViewController>();
    const qsizetype before = platform::sim::audioWriteLog().size();
    s->startButton()->click();
    const auto writes = writesSince(before);
    ASSERT_GE(writes.size(), 4);
    EXPECT_EQ(writes[2].address.mElement, 1u);
    EXPECT_EQ(writes[3].address.mElement, 2u);
    EXPECT_FLOAT_EQ(platform::sim::audioOutputState().rightVolume, 0.8f);
    EXPECT_TRUE(logged("set master volume failed"));
}

TEST_F(MusicScreen, HeadphonesAskToUnplugAndSkipMovesOnWithoutAVerdict)
{
    // On headphones, Start shows a sheet instead of playing. OK re-asks while the headphones stay,
    // and Skip posts one tab move with no verdict.
    platform::sim::setOutputDataSource(platform::kDataSourceHeadphones);
    const int postsBefore = tabPosts;
    auto *s = show<MusicPlayTestViewController>();
    s->startButton()->click();
    ASSERT_NE(s->attachedSheet(), nullptr);
    EXPECT_FALSE(s->isPlaying());
    answer(1000);
    ASSERT_NE(s->attachedSheet(), nullptr) << "still on headphones";
    answer(1001);
    EXPECT_EQ(tabPosts - postsBefore, 1);
    EXPECT_EQ(marks, QStringList{"MusicPlay:-1"});
    EXPECT_TRUE(s->isTesting()) << "the page's leaving ends the test";

    // OK after unplugging plays.
    hide();
    platform::sim::setOutputDataSource(platform::kDataSourceInternalSpeaker);
    show<MusicPlayTestViewController>();
    // Headphones are the source when Start is pressed but not at the OK, so the output is checked
    // again at the answer and playback begins.
    platform::sim::setOutputDataSource(platform::kDataSourceHeadphones);
    s->startButton()->click();
    platform::sim::setOutputDataSource(platform::kDataSourceInternalSpeaker);
    answer(1000);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(MusicScreen, TimeOutFailsUnlessTheItemIsNotAvailable)
{
    auto *s = show<MusicPlayTestViewController>();
    s->startButton()->click();
    // Sixteen ticks pass the 15-second count, and the time-out records a fail.
    ticks(16);
    EXPECT_EQ(marks.last(), "MusicPlay:0");
    EXPECT_FALSE(s->isPlaying());

    s->startButton()->click();
    // The row is set to -2 after Start, so the time-out reads the row as it stands when the
    // time-out fires and then records nothing.
    delegate.setCheckKeys({-1, -3, -2, -3, -1});
    marks.clear();
    ticks(16);
    EXPECT_TRUE(marks.isEmpty());
}

TEST_F(MusicScreen, TheFirstRowIsSelectedToo)
{
    delegate.setAllKeys({"MusicPlay", "separator", "Fan"});
    delegate.setCheckKeys({-1, -3, -1});
    // Row 5 lies past the three keys; showing the screen selects row 0, the exam itself.
    delegate.setSelectedRow(5);
    show<MusicPlayTestViewController>();
    EXPECT_EQ(selectedRow(), 0);
}

// ---- Siri ----

class SiriScreen : public FactoryScreen
{
protected:
    // Lets the script run to its end in real time (the countdown stays in virtual time).
    static bool waitForScript(SiriViewController *s)
    {
        QElapsedTimer t;
        t.start();
        // Polls for up to 10 seconds of real time in 20 ms slices. The result reports whether the
        // script finished, so a script that hangs fails the assertion instead of blocking.
        while (s->script()->isRunning() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !s->script()->isRunning();
    }
};

TEST_F(SiriScreen, RunsTheScriptAndCountsFifteenSecondsWhateverTheStartSecond)
{
    rows("SiriTest");
    // The auto run's start second of 30 is ignored; the Siri count stays at 15.
    AutoRunControl::AutoRun()->setStartSecond(30);
    auto *s = show<SiriViewController>();
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");
    s->startButton()->click();
    EXPECT_EQ(marks, QStringList{"SiriTest:-1"});
    EXPECT_FALSE(s->startButton()->isVisibleTo(s));
    EXPECT_TRUE(s->passButton()->isVisibleTo(s));
    EXPECT_FALSE(s->siriHintLabel()->text().isEmpty());
    // Start returns while the script is still running, and its output is logged only once it ends.
    EXPECT_TRUE(s->script()->isRunning()) << "Start returns while the script runs";
    EXPECT_TRUE(logged("Script started: Script.sh"));
    ASSERT_TRUE(waitForScript(s));
    EXPECT_TRUE(logged("Script ended: Script.sh, exit status 0"));
    EXPECT_TRUE(logged("script returned:\nSiri is not on this system"));

    ticks(5);
    platform::sim::injectKeyDown(0, "a"); // back to 15
    // The key press five ticks in sets the count back to 15. Fifteen more ticks still leave the
    // test running, and the sixteenth records the fail.
    ticks(15);
    EXPECT_TRUE(s->isTesting());
    ticks(1);
    EXPECT_EQ(marks.last(), "SiriTest:0");
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusFailed);
}

// The limit ends the script's whole process group: here a shell deaf to SIGTERM and a child of
// its own that is deaf to it too.
TEST_F(SiriScreen, AScriptThatHangsIsEndedAtItsTimeLimitAndNeverHoldsTheScreen)
{
    rows("SiriTest");
    // The bundle's resource directory is created so the test script can be written there.
    QDir(platform::bundleResourcePath()).mkpath(".");
    auto *s = show<SiriViewController>();
    const ProcessMark processes;
    BundleScript hanging("hanging-test-script.sh");
    {
        QFile file(hanging.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The shell ignores TERM and then sleeps for 30 seconds, far longer than the 300 ms limit
        // set next.
        file.write("trap '' TERM\nsleep 30\n");
    }
    hanging.setTimeLimitMs(300);
    QElapsedTimer t;
    t.start();
    hanging.start();
    // start() returns within two seconds, so launching the script does not block.
    EXPECT_LT(t.elapsed(), 2000);
    s->startButton()->click();
    // Pass records 1 while the hanging script still runs, so the screen is not held by it.
    s->passButton()->click(); // the screen answers while a script runs
    EXPECT_EQ(marks.last(), "SiriTest:1");
    while (hanging.isRunning() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(hanging.isRunning());
    // The script is ended well within 5 seconds, reporting exit status -1 with the time-limit
    // note, and no process it started is left alive.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(logged("Script ended: hanging-test-script.sh, exit status -1 (time limit reached)"));
    EXPECT_EQ(processes.livingAfterKills(), QList<qint64>{}) << "the script or its child left running";
    QFile::remove(hanging.path());
}

TEST_F(SiriScreen, BeforeTenTwelveTheItemIsNotAvailableWithoutAScript)
{
    rows("SiriTest");
    // On 10.11.6, Start records -1 and then -2 at once. No script is started, the test does not
    // run, and the Start button shows again with the not-available status.
    platform::sim::setOsVersion(10, 11, 6);
    auto *s = show<SiriViewController>();
    s->startButton()->click();
    EXPECT_EQ(marks, (QStringList{"SiriTest:-1", "SiriTest:-2"}));
    EXPECT_FALSE(s->isTesting());
    EXPECT_FALSE(s->script()->isRunning());
    EXPECT_FALSE(logged("Script started"));
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusNotAvailable);
    EXPECT_TRUE(s->startButton()->isVisibleTo(s));
}

} // namespace
