// The Bluetooth screen on the simulated Mac, its inquiry paced by hand: a new device passes only
// while a test runs (a nameless one listed by its address), connected paired devices pass at the
// first tick, the countdown fails, the controller's power state comes back at every end, and
// device names stay at the trace level of the log.
#include "app/notification_center.h"
#include "exams/ports/bluetooth_info.h"
#include "exams/ports/bluetooth_view_controller.h"
#include "platform/bluetooth.h"
#include "platform/sim_control.h"
#include "platform/sim_sensors_control.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTableWidget>

#include <memory>

namespace {

namespace sim = platform::sim;
using platform::BluetoothDeviceInfo;

// Each test starts on one simulated machine, with inquiries advancing only when the test says so
// and with no paired devices. The screen is built only after the delegate's keys are set, so it
// reads them from the start.
class BluetoothScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        sim::setBluetoothInquiryPacedByHand(true);
        sim::setPairedBluetoothDevices({});
        NotificationCenter::defaultCenter().reset();
        delegate.setAllKeys({"Wifi", "separator", "Bluetooth", "separator", "USB"});
        // The two lists line up by position, so Bluetooth is index 2 in both; the time-out test
        // reads that index back through checkKeys()[2].
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen = std::make_unique<BluetoothViewController>();
        screen->show();
        show();
        // Records logged while the screen was built and shown are dropped here, so a test's log
        // checks see only what the test itself caused.
        drainLoggedRecords();
    }
    void TearDown() override
    {
        // The screen goes first; then hand pacing, the simulation and the notification center are
        // put back, so the next SetUp finds them at their defaults.
        dropScreen(screen);
        sim::setBluetoothInquiryPacedByHand(false);
        sim::reset();
        NotificationCenter::defaultCenter().reset();
        ScreenTestBase::TearDown();
    }
    // The tests also call this after viewWillDisappear(), to show the screen afresh.
    void show() { appear(*screen); }
    // Returns the first-column text of each table row, top to bottom, or an empty list when the
    // table has no rows.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < screen->bluetoothTableView()->rowCount(); ++r)
            out.append(screen->bluetoothTableView()->item(r, 0)->text());
        return out;
    }
    // An empty optional matches neither true nor false, so every comparison with it fails.
    static std::optional<bool> power() { return platform::bluetoothController().powerState(); }

    std::unique_ptr<BluetoothViewController> screen;
};

TEST_F(BluetoothScreen, TheFirstDeviceFoundPassesAndANamelessOneShowsItsAddress)
{
    const struct
    {
        BluetoothDeviceInfo device;
        QString row;
    } cases[] = {
        {{QStringLiteral("Magic Mouse"), "04-4b-ed-12-34-56", false}, "Magic Mouse"},
        {{std::nullopt, "d0-03-4b-65-43-21", false}, "d0-03-4b-65-43-21"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // The marks are cleared so each case checks only the marks its own press causes.
        marks.clear();
        screen->startButtonPressed();
        ASSERT_EQ(sim::runningBluetoothInquiries(), 1);
        // Processing queued events lets the started inquiry show its spinner before the device
        // answers.
        QCoreApplication::processEvents();
        EXPECT_FALSE(screen->spinningIndicator()->isHidden()) << "the inquiry started";
        // One answer is enough for the marks to go from -1 to 1 and for the inquiry to stop.
        sim::bluetoothDeviceAnswers(c.device);
        EXPECT_EQ(marks, (QStringList{"Bluetooth:-1", "Bluetooth:1"}));
        EXPECT_EQ(rows(), QStringList{c.row});
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(sim::runningBluetoothInquiries(), 0) << "the pass ends the inquiry";
        EXPECT_TRUE(screen->spinningIndicator()->isHidden());
    }
}

TEST_F(BluetoothScreen, ConnectedPairedDevicesPassAtTheFirstTickEvenWithoutAnInquiry)
{
    // The third field marks a device as connected: the first and third devices are, the second is
    // not. Only those two are expected in the rows.
    sim::setPairedBluetoothDevices({{QStringLiteral("AirPods"), "aa", true},
                                    {QStringLiteral("iPhone"), "bb", false},
                                    {std::nullopt, "cc", true}});
    for (bool powerCanBeSet : {true, false}) {
        SCOPED_TRACE(powerCanBeSet);
        // Shown afresh: a start without an inquiry keeps the list it finds.
        screen->viewWillDisappear();
        show();
        marks.clear();
        // With power off, the start has to set it. When that setting fails no inquiry runs (0),
        // yet the paired devices still pass at the tick.
        sim::setBluetoothPowerState(false);
        if (!powerCanBeSet)
            sim::injectFailure(QStringLiteral("bluetooth.setPower"));
        screen->startButtonPressed();
        EXPECT_EQ(sim::runningBluetoothInquiries(), powerCanBeSet ? 1 : 0);
        // The tick comes exactly 1000 ms after the press: at 999 ms only the -1 mark is there.
        TimeSeam::advance(999);
        EXPECT_EQ(marks, QStringList{"Bluetooth:-1"});
        TimeSeam::advance(1);
        EXPECT_EQ(marks, (QStringList{"Bluetooth:-1", "Bluetooth:1"}));
        // One tick adds every connected one, one notification each; the first passed.
        EXPECT_EQ(rows(), (QStringList{"AirPods", "cc"}));
        // Failures are cleared so an injected one does not outlive the loop into later tests.
        sim::clearFailures();
    }
}

TEST_F(BluetoothScreen, NoDeviceFailsAtTheTimeOutAndLaterDevicesDoNotPass)
{
    screen->startButtonPressed();
    // At 15 s the test is still running; the extra second that follows brings the 0 verdict.
    TimeSeam::advance(15'000);
    EXPECT_TRUE(screen->isTesting());
    TimeSeam::advance(1'000);
    EXPECT_EQ(marks, (QStringList{"Bluetooth:-1", "Bluetooth:0"}));
    EXPECT_EQ(sim::runningBluetoothInquiries(), 0);

    // A device event after the test, or a reload of a list with names: no verdict.
    BluetoothInfo::appendDevice(QStringLiteral("Late Speaker"));
    NotificationCenter::defaultCenter().post(QStringLiteral("bluetoothArrayUpdated"));
    EXPECT_EQ(marks.size(), 2);
    // The Bluetooth key keeps the 0 it got at the time-out.
    EXPECT_EQ(delegate.checkKeys()[2], 0);

    // Showing the screen again empties the list.
    screen->viewWillDisappear();
    show();
    EXPECT_TRUE(rows().isEmpty());
    // The non-empty default makes an unset list fail, instead of passing as an empty one.
    EXPECT_EQ(delegate.bluetoothDeviceList().value_or(QVariantList{"x"}), QVariantList());
}

TEST_F(BluetoothScreen, ThePriorPowerStateComesBackAtEveryEnd)
{
    enum class End { pass, timeOut, secondPress, leave };
    for (End end : {End::pass, End::timeOut, End::secondPress, End::leave}) {
        for (bool wasOn : {false, true}) {
            // The trace's tens digit is the end and its units digit the prior state: a time-out
            // with power on shows 11.
            SCOPED_TRACE(int(end) * 10 + int(wasOn));
            sim::setBluetoothPowerState(wasOn);
            drainLoggedRecords();
            screen->startButtonPressed();
            EXPECT_EQ(power(), true);
            // The level-2 record of setting the power appears only when the power was off before
            // the press.
            EXPECT_EQ(hasLoggedRecord(drainLoggedRecords(), "set IOBluetoothPreferenceGetControllerPowerState to 1", 2),
                      !wasOn);
            switch (end) {
            case End::pass: sim::bluetoothDeviceAnswers({QStringLiteral("Mouse"), "m", false}); break;
            // 16 s reaches the time-out seen in the previous test.
            case End::timeOut: TimeSeam::advance(16'000); break;
            case End::secondPress: screen->startButtonPressed(); break;
            case End::leave: screen->viewWillDisappear(); break;
            }
            EXPECT_FALSE(screen->isTesting());
            EXPECT_EQ(power(), wasOn);
            // After a leave the screen is shown again, so the next round's press finds it on
            // screen.
            if (end == End::leave)
                show();
        }
    }
}

TEST_F(BluetoothScreen, DeviceNamesStayAtTheTraceLevel)
{
    screen->startButtonPressed();
    QCoreApplication::processEvents();
    sim::bluetoothDeviceAnswers({QStringLiteral("Jürgen’s AirPods"), "aa", false});
    const QList<LoggedRecord> records = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("deviceInquiryDeviceFound: Jürgen’s AirPods"), 0));
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("Bluetooth Done"), 1));
    for (const LoggedRecord &r : records) {
        // Every record that holds part of the name is checked, not only the found line: each must
        // be at level 0.
        if (r.message.contains(QStringLiteral("AirPods"))) {
            EXPECT_EQ(r.level, 0u) << r.message.toStdString();
        }
    }
}

} // namespace
