// The left and right click screens, clicked through Qt: the click of the screen's kind passes only
// while testing, the other kind never; the right screen's sheet follows the secondary-click
// setting; the time-out fails and ends the test; Fail stays, the pass and the time-out move on
// during an auto run.
#include "app/custom_util.h"
#include "exams/input/click_view_controller.h"
#include "platform/sim_control.h"
#include "platform/user_defaults.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

namespace sim = platform::sim;

// LeftClick sits at row 2 and RightClick at row 4 of the key list, with separators in between. A
// hand-over to the next test therefore moves the selected row by two, from 2 to 4 or from 4 to 6.
class ClickScreens : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        delegate.setAllKeys({"FiveFingerTouch", "separator", "LeftClick", "separator", "RightClick", "separator", "ForceTouch"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1, -3, -1});
    }
    // The auto-run flag and the simulation are reset so that later tests do not inherit a running
    // flag, a profile or a defaults value.
    void TearDown() override
    {
        dropScreen(screen);
        AutoRunControl::AutoRun()->setRunning(false);
        sim::reset();
        ScreenTestBase::TearDown();
    }
    // The screen is created only once, at 800x600, so a click at (400, 300) lands in its middle.
    // Each call replays the appear pair, which starts a test while an auto run is on.
    void show(bool right)
    {
        if (!screen) {
            if (right)
                screen = std::make_unique<RightClickViewController>();
            else
                screen = std::make_unique<LeftClickViewController>();
            screen->resize(800, 600);
            screen->show();
        }
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    void click(Qt::MouseButton button) { QTest::mouseClick(screen.get(), button, {}, QPoint(400, 300)); }
    // Gives -99 when no row is selected, so a missing selection fails the comparison visibly.
    int row() const { return delegate.SelectedRow().value_or(-99); }

    std::unique_ptr<ClickViewController> screen;
};

TEST_F(ClickScreens, OnlyTheScreensKindPassesAndOnlyWhileTesting)
{
    struct Case
    {
        bool right;
        const char *key;
        Qt::MouseButton kind, other;
    };
    for (const Case &c : {Case{false, "LeftClick", Qt::LeftButton, Qt::RightButton},
                          Case{true, "RightClick", Qt::RightButton, Qt::LeftButton}}) {
        SCOPED_TRACE(c.key);
        screen.reset();
        marks.clear();
        show(c.right);
        click(c.kind); // before Start: nothing
        EXPECT_TRUE(marks.isEmpty());
        // Start records -1, and the instruction is not orange while testing.
        screen->startButton()->click();
        EXPECT_FALSE(screen->instructionIsOrange());
        // The other button and the middle button add no mark; only the screen's own kind can pass.
        click(c.other);
        click(Qt::MiddleButton);
        EXPECT_EQ(marks, QStringList{QString(c.key) + ":-1"});
        click(c.kind);
        EXPECT_EQ(marks, (QStringList{QString(c.key) + ":-1", QString(c.key) + ":1"}));
        // The pass ends testing, sets the Start status to passed and turns the instruction orange.
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        EXPECT_TRUE(screen->instructionIsOrange());
        click(c.kind); // after the pass: nothing
        EXPECT_EQ(marks.size(), 2);
        // Start again tests anew from not tested; the label is back to its colour.
        screen->startButton()->click();
        EXPECT_EQ(marks.last(), QString(c.key) + ":-1");
        EXPECT_FALSE(screen->instructionIsOrange());
        click(c.kind);
        EXPECT_EQ(marks.last(), QString(c.key) + ":1");
    }
}

// Settings 0, 1 and 2 each pick the picture of the same index and an info text, across three
// machine profiles. An absent setting, the out-of-range value 3, or the string "1" show no picture
// and empty info.
TEST_F(ClickScreens, RightClickSheetFollowsTheSecondaryClickSetting)
{
    struct Case
    {
        const char *profile;
        QVariant setting; // invalid: absent
        int picture;      // -1: none
        const char *info;
    };
    const Case cases[] = {
        {"mbp15-intel-touchbar", 0, 0, "LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_TWO_FINGER"},
        {"mbp18-apple-silicon", 1, 1, "LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_LEFT_CORNER"},
        {"macmini-m4", 2, 2, "LOCALIZE_EXAM_RIGHT_CLICK_WARN_INFO_RIGHT_CORNER"},
        {"mbp15-intel-touchbar", QVariant(), -1, ""},
        {"mbp15-intel-touchbar", 3, -1, ""},
        {"mbp15-intel-touchbar", QStringLiteral("1"), -1, ""},
    };
    // A single right screen is reused, and every case presses Start again.
    show(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.setting.toString().toStdString());
        ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/%1.json").arg(c.profile)));
        // The setting is read from the trackpad's defaults suite. An invalid case value removes
        // the key rather than storing it.
        const QString suite = "com.apple.AppleMultitouchTrackpad", key = "TrackpadCornerSecondaryClick";
        if (c.setting.isValid())
            platform::userDefaults().setValue(suite, key, c.setting);
        else
            platform::userDefaults().removeValue(suite, key);
        screen->startButton()->click();
        QMessageBox *sheet = screen->attachedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), CustomUtil::langStr("LOCALIZE_EXAM_RIGHT_CLICK_WARN_MESSAGE"));
        EXPECT_EQ(sheet->informativeText(), *c.info ? CustomUtil::langStr(c.info) : QString());
        // The touchpad image shows exactly when a picture index is chosen, and only that one of
        // the three pictures is visible.
        EXPECT_EQ(screen->touchPadImage()->isVisible(), c.picture >= 0);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(screen->pictureOf(p)->isVisible(), p == c.picture) << p;
        // Clicks count while the sheet is up; dismissing it hides the pictures.
        click(Qt::RightButton);
        EXPECT_EQ(marks.last(), "RightClick:1");
        sheet->buttons().first()->click();
        EXPECT_EQ(screen->attachedSheet(), nullptr);
        EXPECT_FALSE(screen->touchPadImage()->isVisible());
        for (int p = 0; p < 3; ++p)
            EXPECT_FALSE(screen->pictureOf(p)->isVisible());
    }
    // Leaving the page ends a sheet still up and hides the pictures.
    screen->startButton()->click();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->touchPadImage()->isVisible());
    EXPECT_FALSE(screen->isTesting());
}

// Clicks as the window system delivers them, to the screen's window, at once after an auto run
// showed the screen: on the screen, on its Start button while the button holds presses after the
// change, and on the right screen under its instruction sheet. Each is the test's click.
TEST_F(ClickScreens, AClickThatLandsOnTheScreenCountsWheneverItLandsDuringTheTest)
{
    // afterMs is the virtual time that passes between the screen appearing and the click.
    struct Case
    {
        const char *name;
        bool right;
        bool onStart; // else the middle of the screen
        qint64 afterMs;
    };
    const Case cases[] = {
        {"left, on the screen at once", false, false, 0},
        {"left, on Testing while it holds presses", false, true, 200},
        {"right, on the screen under the sheet", true, false, 200},
        {"right, on Testing under the sheet", true, true, 200},
        {"right, on the screen under the sheet later", true, false, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropScreen(screen);
        marks.clear();
        // Row 2 or 4 is selected, so a pass hands the run on to row 4 or 6.
        delegate.setSelectedRow(c.right ? 4 : 2);
        AutoRunControl::AutoRun()->setRunning(true);
        show(c.right);
        // The click goes to the window handle, as the window system delivers it, so the window
        // must be exposed first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        ASSERT_TRUE(screen->isTesting());
        ASSERT_EQ(screen->attachedSheet() != nullptr, c.right);
        TimeSeam::advance(c.afterMs);
        // The Start button's centre is mapped into the screen's coordinates; otherwise the click
        // lands at (400, 400).
        const QPoint at = c.onStart ? screen->startButton()->mapTo(screen.get(), screen->startButton()->rect().center())
                                    : QPoint(400, 400);
        QTest::mouseClick(screen->windowHandle(), c.right ? Qt::RightButton : Qt::LeftButton, {}, at);
        const QString key = c.right ? "RightClick" : "LeftClick";
        EXPECT_EQ(marks, (QStringList{key + ":-1", key + ":1"}));
        // The hand-over is queued, so the row changes only after pending events run.
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), c.right ? 6 : 4) << "the pass hands the run on";
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

// Without an auto run the test is started by Start. With one, turning running on alone makes the
// test run, as the assertion requires.
TEST_F(ClickScreens, TimeOutFailsEndsTheTestAndMovesOnOnlyDuringAnAutoRun)
{
    show(false);
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        delegate.setSelectedRow(2);
        AutoRunControl::AutoRun()->setRunning(running);
        if (!running)
            screen->startButton()->click();
        ASSERT_TRUE(screen->isTesting());
        // After 15 s the test is still running; the next second fails it with 0.
        TimeSeam::advance(15'000);
        EXPECT_TRUE(screen->isTesting());
        TimeSeam::advance(1000);
        EXPECT_EQ(marks.last(), "LeftClick:0");
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusFailed);
        click(Qt::LeftButton); // no longer counts
        EXPECT_EQ(marks.last(), "LeftClick:0");
        QCoreApplication::processEvents();
        // The row moves on to 4 only during an auto run. Otherwise it stays at 2.
        EXPECT_EQ(row(), running ? 4 : 2);
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

// During an auto run, Fail records 0 and keeps row 4. A later pass moves to row 6, but only once
// queued events are processed.
TEST_F(ClickScreens, FailStaysAndPassMovesDuringAnAutoRun)
{
    show(true);
    AutoRunControl::AutoRun()->setRunning(true);
    ASSERT_TRUE(screen->isTesting());
    delegate.setSelectedRow(4);
    screen->FailButtonPressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(marks.last(), "RightClick:0");
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusFailed);
    EXPECT_EQ(row(), 4);

    screen->startButton()->click();
    click(Qt::RightButton);
    EXPECT_EQ(row(), 4) << "the hand-over is queued";
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 6);
}

} // namespace
