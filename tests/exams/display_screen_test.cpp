// The display screen: its secondary-click hint, the hint sheet before an auto-run's countdown, the
// remove-screen sheet, the pixel window opened with the countdown held, and the three outcomes
// the window posts; the control panel disconnecting every external display.
#include "exams/media/display_view_controller.h"
#include "exams/media/screen_test_window_controller.h"
#include "exams/ports/hdmi_displays.h"

#include "app/custom_util.h"
#include "platform/screens.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/user_defaults.h"
#include "shell/tab_view_controller.h"
#include "support/machine_screen_test_base.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every DisplayScreen test starts on the Intel touch-bar notebook profile. The Display exam sits
// at row 2, with an exam row on each side and a separator between each pair. Each test owns one
// DisplayViewController, created in SetUp.
class DisplayScreen : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        delegate.setAllKeys({"Keyboard", "separator", "Display", "separator", "Camera"});
        // Separator rows carry -3 and exam rows -1. The -1 is also the value this file records as
        // "Display:-1" when the exam is left not tested.
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        deviceInfo.setProperty("sysModelID", "MacBookPro15,1");
        screen = std::make_unique<DisplayViewController>();
    }
    void TearDown() override
    {
        // The screen is dropped before the base fixture tears down, so it is released while the
        // machine and delegate state it was built on still exist.
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }
    void show() { appear(*screen); }
    // -99 stands in for "no selection", so a missing selection fails any comparison with a real
    // row instead of matching row 0.
    int row() const { return delegate.SelectedRow().value_or(-99); }
    QString label() const { return screen->outlets().countDownLabel->text(); }
    // This is null until the pixel window has been opened, which is why tests assert on it before
    // ending stages.
    ScreenTestWindowController *window() const { return screen->screenTestWindowController(); }
    // Ends a stage of the open pixel window with a secondary click.
    void endStage() const { QTest::mouseClick(window()->contentView(), Qt::RightButton, {}, QPoint(300, 300)); }
    // Adds one 1920 by 1080 external screen. Its displayID is the same value the remove-sheet test
    // later unplugs, so that test must keep the two in step.
    void plugSecondScreen()
    {
        platform::ScreenInfo external;
        external.displayID = 0x4242;
        external.vendorNumber = 0x10ac;
        external.modelNumber = 0x4242;
        external.pointsSize = QSizeF(1920, 1080);
        external.modePixelSize = QSize(1920, 1080);
        platform::sim::plugScreen(external);
    }

    std::unique_ptr<DisplayViewController> screen;
};

// The hint text is chosen at each appearance from the trackpad secondary-click setting. A value of
// 2 gives the right-corner hint and no value gives the assistant hint.
TEST_F(DisplayScreen, TheHintIsReadAtEveryAppearance)
{
    const QString suite = "com.apple.AppleMultitouchTrackpad";
    const QString key = "TrackpadCornerSecondaryClick";
    platform::userDefaults().setValue(suite, key, 2);
    show();
    EXPECT_EQ(screen->hintLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_DISPLAY_HINT_RIGHT_CORNER"));
    // Hiding the screen makes the next show() a fresh appearance, so the changed default is read
    // again rather than kept from the first appearance.
    screen->viewWillDisappear();

    platform::userDefaults().removeValue(suite, key);
    show();
    EXPECT_EQ(screen->hintLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"));
    // Once the key is removed, the value the screen read is invalid rather than the stale 2.
    EXPECT_FALSE(screen->userDefaultsValue().isValid());
    screen->viewWillDisappear();

    // A desktop: the assistant hint whatever the setting.
    platform::userDefaults().setValue(suite, key, 0);
    // The same setting of 0 is now paired with a desktop model ID, so only the model can account
    // for the assistant hint.
    deviceInfo.setProperty("sysModelID", "iMac19,1");
    show();
    EXPECT_EQ(screen->hintLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"));
}

TEST_F(DisplayScreen, UnderAutoRunTheHintSheetComesBeforeTheCountdown)
{
    // A setting of 1 selects the left-corner hint that the sheet is expected to carry.
    platform::userDefaults().setValue("com.apple.AppleMultitouchTrackpad", "TrackpadCornerSecondaryClick", 1);
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_EQ(screen->attachedSheet()->informativeText(), CustomUtil::langStr("LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER"))
        << "a corner hint is the informative text";
    // The sheet's main text stays empty; the hint is carried only in the informative text.
    EXPECT_TRUE(screen->attachedSheet()->text().isEmpty());
    EXPECT_FALSE(screen->isTesting());
    // Thirty ticks pass with the sheet up, and no mark is recorded, so the countdown cannot have
    // started.
    ticks(30);
    EXPECT_TRUE(marks.isEmpty()) << "no countdown runs under the sheet";

    // Answering 1000, the OK answer, dismisses the sheet and starts the test. With a single screen
    // nothing else is checked before the window opens.
    answerSheet(*screen, 1000);
    EXPECT_TRUE(screen->isTesting());
    ASSERT_NE(window(), nullptr) << "one screen: the pixel window opens at once";
    EXPECT_TRUE(window()->isFullScreen());
}

TEST_F(DisplayScreen, ASecondScreenLeadsToTheRemoveSheet)
{
    // Plugging before show() means the extra screen is already present when Start checks the
    // screen count.
    plugSecondScreen();
    show();
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_DISPLAY_REMOVE"));
    EXPECT_EQ(window(), nullptr);

    // A second OK re-asks only because the screen count is checked again at each answer.
    answerSheet(*screen, 1000); // OK with the screen still attached: asked again
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_EQ(window(), nullptr);

    answerSheet(*screen, 1001); // Skip: the next page, the exam left not tested
    // Skip posts exactly one tab move, to the tab number computed for row 4, the exam after the
    // separator.
    EXPECT_EQ(tabPosts, 1);
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(4));
    // Only the mark from Start exists; Skip records no verdict of its own.
    EXPECT_EQ(marks, QStringList{"Display:-1"});

    // Unplugged, OK opens the window.
    screen->viewWillDisappear();
    show();
    screen->startButtonPressed();
    // The screen is unplugged after the sheet appears but before OK, which shows the check runs at
    // the answer and not only at Start.
    platform::sim::unplugScreen(0x4242);
    answerSheet(*screen, 1000);
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    ASSERT_NE(window(), nullptr);
}

// On the Apple-silicon notebook a Sidecar display stays attached: the control panel lists it with
// the HDMI monitor it plugs, and disconnecting each lets the test go on to its pass; connected
// again, the Sidecar is back.
TEST_F(DisplayScreen, ThePanelDisconnectsEveryExternalDisplayAndTheTestPasses)
{
    // The Apple-silicon profile brings its own external display, keyed "3", before anything is
    // attached by hand.
    useMachine("mbp18-apple-silicon");
    deviceInfo.setProperty("sysModelID", "MacBookPro18,1");
    QWidget *panel = platform::sim::openControlPanel();
    // A missing button records a failure but returns a throwaway button parented to the panel. The
    // click then does nothing instead of dereferencing null, and the panel's deletion at the end
    // frees it.
    const auto button = [panel](const QString &name) {
        auto *found = panel->findChild<QPushButton *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found ? found : new QPushButton(panel);
    };
    // A missing row yields "no row", which fails every state comparison instead of crashing.
    const auto state = [panel](const QString &key) {
        auto *label = panel->findChild<QLabel *>("displayState_" + key);
        return label ? label->text() : QString("no row");
    };
    EXPECT_EQ(state("3"), "connected") << "the profile's Sidecar display";
    button("displayAttach_hdmi")->click();
    EXPECT_EQ(state("hdmi"), "connected");
    // The count of 3 includes the profile's display and the HDMI monitor; after both are detached
    // and display 3 is reattached, the count is 2.
    EXPECT_EQ(platform::screens().screens().size(), 3);

    show();
    // Start with external displays attached brings the remove sheet, which stays up while the
    // panel detaches them one by one.
    screen->startButtonPressed();
    button("displayDetach_3")->click();
    EXPECT_EQ(state("3"), "not connected");
    EXPECT_FALSE(HdmiDisplays::readDisplayReport().value_or(QByteArray()).contains("Sidecar")) << "the display report follows";
    // With the HDMI monitor still attached, OK brings the sheet back; only after both displays are
    // gone does OK open the window.
    answerSheet(*screen, 1000);
    ASSERT_NE(screen->attachedSheet(), nullptr) << "the HDMI monitor is still attached";
    button("displayDetach_hdmi")->click();
    answerSheet(*screen, 1000);
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    ASSERT_NE(window(), nullptr);
    endStage();
    endStage();
    // The first mark comes from Start and the second from the two ended stages that make a pass.
    EXPECT_EQ(marks, (QStringList{"Display:-1", "Display:1"}));

    button("displayAttach_3")->click();
    EXPECT_EQ(state("3"), "connected");
    // Reattaching restores display 3 as the last screen, while the built-in screen stays first and
    // main.
    ASSERT_EQ(platform::screens().screens().size(), 2);
    EXPECT_EQ(platform::screens().screens().last().displayID, 3u);
    EXPECT_TRUE(platform::screens().screens().first().isMain);
    EXPECT_TRUE(HdmiDisplays::readDisplayReport().value_or(QByteArray()).contains("Sidecar"));
    delete panel;
}

TEST_F(DisplayScreen, TheWindowsOutcomesAreRecordedWithoutATimeLimit)
{
    // Each case drives the open window to one outcome and checks the recorded mark and the start
    // button's status. rowAfter is the selection after the event loop turns: it stays at 2 without
    // an auto run and moves to row 4 under one.
    enum Outcome { passed, failed, canceled };
    struct Case
    {
        const char *name;
        Outcome outcome;
        bool autoRun;
        const char *mark;
        int status;
        int rowAfter;
    };
    const Case cases[] = {
        {"passed", passed, false, "Display:1", TestViewController::statusPassed, 2},
        {"passed, auto run", passed, true, "Display:1", TestViewController::statusPassed, 4},
        {"failed", failed, false, "Display:0", TestViewController::statusFailed, 2},
        {"canceled, auto run", canceled, true, "Display:-1", TestViewController::statusStart, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The check keys are reset for every case, so a verdict recorded by the previous case does
        // not carry into the next one.
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        marks.clear();
        show();
        screen->startButtonPressed();
        ASSERT_NE(window(), nullptr);
        // The auto-run state is set only after the window is open, so it affects only what happens
        // once the outcome is posted.
        AutoRunControl::AutoRun()->setRunning(c.autoRun);
        // 120 ticks pass with the window open and no time-out fires, unlike the countdowns on
        // other screens.
        ticks(120);
        EXPECT_TRUE(screen->isTesting()) << "no time-out while the window is open";
        EXPECT_EQ(marks, QStringList{"Display:-1"});
        switch (c.outcome) {
        case passed: endStage(); endStage(); break;
        case failed:
            // A left click before the two stages end is what turns the run into a failure
            // ("Display:0").
            QTest::mouseClick(window()->contentView(), Qt::LeftButton, {}, QPoint(100, 100));
            endStage();
            endStage();
            break;
        // Closing the window counts as a cancel: the mark is -1 again and the start button returns
        // to its start status.
        case canceled: window()->window()->close(); break;
        }
        EXPECT_EQ(marks.last(), c.mark);
        EXPECT_EQ(marks.size(), 2) << "exactly one outcome";
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), c.status);
        // The selection still reads 2 before events are processed, so the move to the next exam is
        // queued rather than done inside the outcome handler.
        EXPECT_EQ(row(), 2);
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), c.rowAfter);
        AutoRunControl::AutoRun()->setRunning(false);
        screen->viewWillDisappear();
    }
}

TEST_F(DisplayScreen, TheWindowButtonWorksBeforeStartAndRepeatsAPass)
{
    show();
    // The window button opens the pixel window without Start, which is why no "Display:-1" mark
    // precedes the pass.
    screen->screenTestButton()->click();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(marks.isEmpty());
    endStage();
    endStage();
    EXPECT_EQ(marks, QStringList{"Display:1"});
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed) << "the verdict shows without a test";
    QCoreApplication::processEvents();
    // Without an auto run, a pass recorded this way leaves the selection on the Display row.
    EXPECT_EQ(row(), 2);

    // Passed already: opening the window records the pass once more.
    screen->screenTestButton()->click();
    EXPECT_EQ(marks, (QStringList{"Display:1", "Display:1"}));
}

} // namespace
