// The battery information screen on simulated Macs, uploading to the local exam service: the
// table and the extras at each appearance, the verdict one second after Start.
#include "exams/power/battery_view_controller.h"

#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTableWidget>

namespace {

// Battery screen on the touch-bar notebook profile, with a local exam service to receive uploads
// and a delegate whose run lists BatteryHealth between Keyboard and Fan, with separators between
// them.
class BatteryScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        use("mbp15-intel-touchbar");
        delegate.setDeviceInfo(&deviceInfo);
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        delegate.setExamToken("token-1");
        delegate.setAllKeys({"Keyboard", "separator", "BatteryHealth", "separator", "Fan"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
    }
    // The screen is destroyed while the delegate still points at deviceInfo. The default profile
    // is then loaded again, so registry edits and removals do not carry into the next test.
    void TearDown() override
    {
        screen.reset();
        delegate.setDeviceInfo(nullptr);
        use("mbp15-intel-touchbar");
        ScreenTestBase::TearDown();
    }
    static void use(const char *profile)
    {
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile)));
    }
    // The screen is built once and reused, so a second show() is a second appearance of the same
    // object.
    void show()
    {
        if (!screen)
            screen = std::make_unique<BatteryViewController>();
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Waits until at least `count` updates have arrived, then returns every one received so far.
    std::vector<exam_service::ReceivedRequest> uploads(size_t count)
    {
        EXPECT_TRUE(service.waitForRequests("api/app/exam/update", count));
        return service.service().requestsTo("api/app/exam/update");
    }
    QString cell(int row) const { return screen->batteryInfoTable()->item(row, 1)->text(); }

    ExamServiceFixture service;
    QObject deviceInfo;
    std::unique_ptr<BatteryViewController> screen;
};

} // namespace

TEST_F(BatteryScreen, NotebookShowsItsBatteryUploadsTheExtrasAndPassesASecondAfterStart)
{
    show();
    EXPECT_EQ(screen->batteryInfoTable()->rowCount(), 9);
    EXPECT_EQ(cell(0), "D865033Y2CXF9CPAW");
    EXPECT_EQ(cell(3), "2016-05-12");
    EXPECT_EQ(cell(8), "94.2 %");
    EXPECT_TRUE(screen->hintLabel()->text().contains("60.0"));
    EXPECT_TRUE(screen->isObservingAutoRun());

    auto received = uploads(1);
    ASSERT_EQ(received.size(), 1u);
    const auto &body = received[0].body;
    EXPECT_EQ(body["EXAM_TOKEN"], "token-1");
    EXPECT_EQ(body["IMEI"], "C02XG0FDH7JY");
    ASSERT_EQ(body["EXAM_EXTRAS"].size(), 11u);
    EXPECT_EQ(body["EXAM_EXTRAS"][0]["EXTRA_ID"], "31");
    EXPECT_EQ(body["EXAM_EXTRAS"][0]["RESULT"], "137");
    EXPECT_EQ(body["EXAM_EXTRAS"][10]["RESULT"], "2016/05/12 00:00");

    // The first press marks the row -1 at once. A second press while the result is still pending
    // adds nothing.
    screen->startButtonPressed();
    screen->startButtonPressed(); // pending: ignored
    EXPECT_EQ(marks, QStringList{"BatteryHealth:-1"});
    // 999 ms brings no result; the 1000th millisecond does, and later time adds none.
    TimeSeam::advance(999);
    EXPECT_EQ(marks.size(), 1);
    TimeSeam::advance(1);
    EXPECT_EQ(marks, (QStringList{"BatteryHealth:-1", "BatteryHealth:1"}));
    TimeSeam::advance(5000);
    EXPECT_EQ(marks.size(), 2);

    // Shown again: the extras go up again.
    screen->viewWillDisappear();
    show();
    // The second appearance makes the total two uploads.
    EXPECT_EQ(uploads(2).size(), 2u);
}

TEST_F(BatteryScreen, WornBatteryFails)
{
    // 3900 / 6669 = 58.5 %, under the 60 % needed to pass.
    platform::sim::setRegistryProperty(platform::sim::entryById("battery"), "AppleRawMaxCapacity", 3900); // 58.5 %
    show();
    EXPECT_EQ(cell(8), "58.5 %");
    screen->startButtonPressed();
    TimeSeam::advance(1000);
    EXPECT_EQ(marks, (QStringList{"BatteryHealth:-1", "BatteryHealth:0"}));
}

TEST_F(BatteryScreen, NotebookWithoutAPowerSourceEntryFailsAndAnAutoRunMovesOn)
{
    ASSERT_TRUE(platform::sim::removeEntry(platform::sim::entryById("battery")));
    AutoRunControl::AutoRun()->setRunning(true);
    show(); // the auto run starts the test at once
    EXPECT_EQ(cell(8), "Unknown");
    TimeSeam::advance(1000);
    EXPECT_EQ(marks, (QStringList{"BatteryHealth:-1", "BatteryHealth:0"})); // health unknown
    QCoreApplication::sendPostedEvents();
    // Row 4 is Fan in the delegate's key list, past the separator at row 3, so the auto run moved
    // on from BatteryHealth at row 2.
    EXPECT_EQ(delegate.SelectedRow(), 4);
}

TEST_F(BatteryScreen, WithoutAReportAnAutoRunStillGetsNotAvailable)
{
    // The injected failure makes the report's construction fail, so the screen has no report and
    // an empty table.
    platform::sim::injectFailure("registry.masterPort");
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    EXPECT_EQ(screen->batteryReport(), nullptr);
    EXPECT_EQ(screen->batteryInfoTable()->rowCount(), 0);
    TimeSeam::advance(1000);
    EXPECT_EQ(marks, (QStringList{"BatteryHealth:-1", "BatteryHealth:-2"}));
    QCoreApplication::processEvents();
    // Without a report, no extras are uploaded.
    EXPECT_TRUE(service.service().requestsTo("api/app/exam/update").empty());
}
