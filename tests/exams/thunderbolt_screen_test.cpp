// The Thunderbolt screen, made directly (no run reaches it), on the simulated Intel notebook with
// two Thunderbolt IP interfaces: ports linking one after another pass on the second, a port
// without link status never counts, no interface is not available with its sheet and no
// countdown, a failing registry query ends nothing, and leaving stops the refresh.
#include "exams/ports/thunderbolt_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "probes/serial_port_info.h"
#include "shell/tab_view_controller.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

namespace sim = platform::sim;

// Fixture that puts every test on the simulated Intel notebook with a five-entry key list and a
// handle on the second Thunderbolt IP interface, whose link status the tests change by hand.
class ThunderboltScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        NotificationCenter::defaultCenter().reset();
        delegate.setAllKeys({"USB", "separator", "Thunderbolt", "separator", "HDMI"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // The port at location "2" starts without a link.
        port2 = sim::entryById(QStringLiteral("thunderbolt-ip-2"));
        // The tests treat this starting value of 1 as no link; port 2 passes only once its status
        // is set to 3.
        ASSERT_EQ(platform::registry().property(port2, "IOLinkStatus").toInt(), 1);
    }
    void TearDown() override
    {
        // The screen is released before the simulated machine is reset, so it is gone before the
        // registry it reads is cleared.
        dropScreen(screen);
        sim::reset();
        NotificationCenter::defaultCenter().reset();
        ScreenTestBase::TearDown();
    }
    void make(bool withInterfaces)
    {
        // Emptying the device array first means each call starts from only what detection adds, so
        // the second make in the loop test sees no leftover interfaces.
        delegate.setThunderboltdeviceArray({});
        if (withInterfaces)
            GetSerialPortInfo::ThunderboltDetectionCtoObjectC();
        // The screen is built only after detection, so its table is filled from the array as it
        // stands at this point.
        screen = std::make_unique<ThunderboltViewController>();
        screen->show();
        appear(*screen);
    }

    platform::EntryId port2 = platform::kNoEntry;
    std::unique_ptr<ThunderboltViewController> screen;
};

TEST_F(ThunderboltScreen, TwoPortsLinkingOneAfterAnotherPassOnTheSecond)
{
    make(true);
    ASSERT_EQ(delegate.ThunderboltdeviceArray().size(), 2);
    EXPECT_EQ(screen->thunderboltDeviceTableView()->rowCount(), 2);
    screen->startButtonPressed();
    // Port 1 is already linked when the test starts, so it is listed at once; the marks show only
    // the start entry, with no pass yet.
    EXPECT_EQ(screen->passedPortLocation(), QStringList{"1"}) << "the linked port, without a pass";
    EXPECT_EQ(marks, QStringList{"Thunderbolt:-1"});
    // Three seconds of refresh ticks re-read the same linked port, and the checks show it is not
    // added a second time.
    TimeSeam::advance(3'000);
    EXPECT_EQ(screen->passedPortLocation(), QStringList{"1"}) << "a port that stays linked counts once";
    EXPECT_EQ(screen->thunderboltDeviceTableView()->rowCount(), 2) << "the refresh re-read the interfaces";

    // A port without link status is no link.
    sim::removeRegistryProperty(port2, "IOLinkStatus");
    // With the property removed, the next tick must not count port 2 as linked.
    TimeSeam::advance(1'000);
    EXPECT_EQ(marks, QStringList{"Thunderbolt:-1"});

    sim::setRegistryProperty(port2, "IOLinkStatus", 3);
    TimeSeam::advance(1'000);
    // Both locations are now seen, which gives the pass mark and stops the refresh.
    EXPECT_EQ(screen->passedPortLocation(), (QStringList{"1", "2"}));
    EXPECT_EQ(marks, (QStringList{"Thunderbolt:-1", "Thunderbolt:1"}));
    EXPECT_FALSE(screen->isRefreshing());

    // A second start on the same appearance keeps the ports seen: nothing new can pass it.
    screen->startButtonPressed();
    // Both ports were already seen, so nothing new can pass and the countdown runs out, recording
    // 0.
    TimeSeam::advance(16'000);
    EXPECT_EQ(marks.last(), "Thunderbolt:0");
}

TEST_F(ThunderboltScreen, NoInterfaceIsNotAvailableWithItsSheetAndNoCountdown)
{
    // The same checks run once with the automatic run stopped and once with it running. With the
    // run stopped, the test must press start itself.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        marks.clear();
        AutoRunControl::AutoRun()->setRunning(running);
        make(false);
        if (!running)
            screen->startButtonPressed();
        // With no interface, start records -1 and then -2 at once, with no testing and a warning
        // sheet.
        EXPECT_EQ(marks, (QStringList{"Thunderbolt:-1", "Thunderbolt:-2"}));
        EXPECT_FALSE(screen->isTesting());
        ASSERT_NE(screen->attachedSheet(), nullptr);
        EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_THUNDERBOLT_WARN_MESSAGE"));
        const QString label = screen->outlets().countDownLabel->text();
        // Twenty seconds pass with no countdown tick and no extra mark.
        TimeSeam::advance(20'000);
        EXPECT_EQ(screen->outlets().countDownLabel->text(), label);
        EXPECT_EQ(marks.size(), 2);
        // The tab number is cleared so that only the sheet answer below can set it.
        delegate.setTabNumber(std::nullopt);
        answerSheet(*screen, 1000);
        if (running) {
            // Only while running does answering the sheet move on to the tab for row 4.
            EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(4));
        } else {
            EXPECT_FALSE(delegate.TabNumber().has_value());
        }
        // The run is turned off before leaving, so the next loop pass and later tests start
        // stopped.
        AutoRunControl::AutoRun()->setRunning(false);
        screen->viewWillDisappear();
    }
}

TEST_F(ThunderboltScreen, AFailingPortQueryIsLoggedAndTheTestGoesOn)
{
    make(true);
    sim::injectFailure(QStringLiteral("registry.match:AppleThunderboltIPPort"));
    // Earlier records are dropped so the check below sees only what start logs.
    drainLoggedRecords();
    screen->startButtonPressed();
    EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "Failed to find AppleThunderboltIPPort.", 3));
    EXPECT_TRUE(screen->passedPortLocation().isEmpty());
    // The failed query is logged but testing goes on, and the countdown later ends with 0.
    EXPECT_TRUE(screen->isTesting());
    TimeSeam::advance(16'000);
    EXPECT_EQ(marks.last(), "Thunderbolt:0");
}

TEST_F(ThunderboltScreen, LeavingStopsTheRefresh)
{
    make(true);
    screen->startButtonPressed();
    ASSERT_TRUE(screen->isRefreshing());
    screen->viewWillDisappear();
    EXPECT_FALSE(screen->isRefreshing());
    EXPECT_FALSE(screen->isTesting());
    // Linking port 2 after leaving would pass it if the refresh were still running; the marks must
    // not change.
    sim::setRegistryProperty(port2, "IOLinkStatus", 3);
    TimeSeam::advance(5'000);
    EXPECT_EQ(marks, QStringList{"Thunderbolt:-1"}) << "nothing records once the page is left";
}

} // namespace
