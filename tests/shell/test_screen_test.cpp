// The base test screen: countdown in virtual time, Start-button states, verdicts, hand-over during
// an auto run, swipes and the auto-run observation.
#include "shell/shell_test_fixture.h"

#include "shell/click_guard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Test screen with two settings for the tests: its own countdown length and whether it observes
// the auto run.
class ProbeScreen : public TestViewController
{
public:
    int ownCount = 0;    // a countdown of the screen's own length when above 0
    bool observe = true; // whether prepareForTest observes the auto run
    // A value of 0 or below falls back to the base countdown, which the tests show as 15 seconds.
    int countDownTime() const override { return ownCount > 0 ? ownCount : TestViewController::countDownTime(); }
    void prepareForTest() override
    {
        TestViewController::prepareForTest();
        // The base preparation runs first; a screen with observe set to false then never watches
        // the auto run.
        if (observe)
            startObservingAutoRun();
    }
};

class TestScreen : public ShellRunTest
{
protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        startRun(notebookMachine(), {1001, 1002, 1013});
        // Routes every recorded (key, mark) into `recorded`, so the tests read verdicts without
        // the service.
        TestViewController::setResultRecorder([this](const QString &key, int mark) { recorded.append({key, mark}); });
        screen.setExamKey("TouchPad");
        // TouchPad is the second exam, at check-key index 2.
        ASSERT_EQ(screen.checkKeyIndex(), 2);
    }
    void TearDown() override
    {
        // The recorder lambda captures `this`, so it is cleared before the fixture goes away.
        TestViewController::setResultRecorder({});
        ShellRunTest::TearDown();
    }
    void show()
    {
        // Calls both appear steps in the order the shell uses.
        screen.viewWillAppear();
        screen.viewDidAppear();
    }
    void ticks(int n)
    {
        // Each step of 1000 ms in virtual time is one second of countdown.
        for (int i = 0; i < n; ++i)
            TimeSeam::advance(1000);
    }
    QString label() const { return screen.outlets().countDownLabel->text(); }
    // -99 stands for no selected row.
    int selectedRow() { return delegate().SelectedRow().value_or(-99); }

    ProbeScreen screen;
    QList<QPair<QString, int>> recorded;
};

TEST_F(TestScreen, CountdownFailsOnTheSixteenthTick)
{
    show();
    EXPECT_FALSE(screen.isTesting()) << "without an auto run the screen waits for Start";
    EXPECT_EQ(selectedRow(), 2);
    screen.startButton()->click();
    EXPECT_TRUE(screen.isTesting());
    EXPECT_EQ(screen.startButtonStatus(), TestViewController::statusTesting);
    // Starting the test records -1 for TouchPad at once, before any verdict.
    EXPECT_EQ(recorded, (QList<QPair<QString, int>>{{"TouchPad", -1}}));
    EXPECT_EQ(label(), "15");
    ticks(15);
    EXPECT_EQ(label(), "0");
    EXPECT_TRUE(screen.isTesting());
    // The 16th tick is the time-out: the test ends with fail 0 and the label resets to 15.
    ticks(1);
    EXPECT_FALSE(screen.isTesting());
    EXPECT_EQ(recorded.last(), (QPair<QString, int>{"TouchPad", 0}));
    EXPECT_EQ(label(), "15");
    EXPECT_EQ(selectedRow(), 2) << "no auto run: the screen stays";
    // Five more ticks record nothing, so the countdown has stopped.
    ticks(5);
    EXPECT_EQ(recorded.size(), 2);
}

TEST_F(TestScreen, AutoRunStartsTheShownScreenAndMovesTwoRowsOnAfterTheVerdict)
{
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    EXPECT_TRUE(screen.isTesting());
    ticks(16);
    EXPECT_EQ(recorded.last().second, 0);
    // After the verdict the run moves two rows on, from 2 to 4, skipping the separator.
    EXPECT_EQ(selectedRow(), 4);

    // Shown again, the verdict reads "Start" until a test is started and stopped.
    AutoRunControl::AutoRun()->setRunning(false);
    screen.viewWillDisappear();
    show();
    // A fresh showing reads "Start", and a pass after start records 1.
    EXPECT_EQ(screen.startButtonStatus(), TestViewController::statusStart);
    screen.startButton()->click();
    screen.passButton()->click();
    EXPECT_EQ(recorded.last().second, 1);
}

TEST_F(TestScreen, StartDuringATestStopsIt)
{
    show();
    screen.startButton()->click();
    ticks(3);
    // Three ticks from 15 leave 12.
    EXPECT_EQ(label(), "12");
    screen.startButton()->click();
    EXPECT_FALSE(screen.isTesting());
    EXPECT_EQ(screen.startButtonStatus(), TestViewController::statusStart);
    // Stopping resets the label to the full count and hides the pass button.
    EXPECT_EQ(label(), "15");
    EXPECT_FALSE(screen.passButton()->isVisibleTo(&screen));
}

TEST_F(TestScreen, AutoRunNeverStopsARunningTestAndOnlyItsOwnObservationIsRemoved)
{
    show();
    screen.startButton()->click();
    AutoRunControl::AutoRun()->setRunning(true);
    // Starting the auto run leaves the running test running.
    EXPECT_TRUE(screen.isTesting());

    ProbeScreen silent;
    silent.observe = false;
    silent.setExamKey("Display");
    silent.viewWillAppear();
    silent.viewDidAppear();
    // A screen that does not observe is not started by the running auto run.
    EXPECT_FALSE(silent.isObservingAutoRun());
    EXPECT_FALSE(silent.isTesting());
    silent.viewWillDisappear();
    // The silent screen's disappearance leaves the first screen's observation in place; only its
    // own disappearance removes it and ends its test.
    EXPECT_TRUE(screen.isObservingAutoRun());
    screen.viewWillDisappear();
    EXPECT_FALSE(screen.isObservingAutoRun());
    EXPECT_FALSE(screen.isTesting());
}

TEST_F(TestScreen, APressHeldWhileTheRunStartsTheTestEndsWithoutStoppingIt)
{
    show();
    // Virtual time is moved on by the guard interval before the press and again before the
    // release, so ClickGuard's interval has passed both times.
    TimeSeam::advance(ClickGuard::kGuardMs);
    // Pressed to start; the auto run starts the test before the button is let go.
    QTest::mousePress(screen.startButton(), Qt::LeftButton);
    AutoRunControl::AutoRun()->setRunning(true);
    ASSERT_TRUE(screen.isTesting());
    TimeSeam::advance(ClickGuard::kGuardMs);
    QTest::mouseRelease(screen.startButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.isTesting());
    // The next click is the operator's own.
    QTest::mouseClick(screen.startButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.isTesting());
}

TEST_F(TestScreen, ATimeOutResetsToTheScreensOwnCount)
{
    screen.ownCount = 30;
    show();
    screen.startButton()->click();
    EXPECT_EQ(label(), "30");
    // With its own count of 30, the test is still running after 30 ticks and fails on the 31st,
    // and the label goes back to 30.
    ticks(30);
    EXPECT_TRUE(screen.isTesting());
    ticks(1);
    EXPECT_EQ(recorded.last().second, 0);
    EXPECT_EQ(label(), "30");
}

TEST_F(TestScreen, CanceledAndNotAvailableVerdicts)
{
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    // testCanceled records -1 and, during the auto run, moves on from row 2 to row 4.
    screen.testCanceled();
    EXPECT_EQ(recorded.last(), (QPair<QString, int>{"TouchPad", -1}));
    EXPECT_EQ(selectedRow(), 4) << "a canceled test moves on like any verdict";
    delegate().setSelectedRow(2);
    // The selection is put back on row 2 and the test restarted directly, so the not-available
    // verdict -2 can move it to row 4 again.
    screen.startButtonPressed();
    screen.testNotAvailable();
    EXPECT_EQ(recorded.last().second, -2);
    EXPECT_EQ(selectedRow(), 4);
}

TEST_F(TestScreen, SwipeMovesOnlyBeyondFiveHundred)
{
    show();
    // Each sum is fed in as two halves. Exactly ±500 does not move. -500.5 moves to the next exam
    // (row 4) and 500.5 to the previous one (row 0).
    const std::pair<double, int> cases[] = {{-500.0, 2}, {500.0, 2}, {-500.5, 4}, {500.5, 0}};
    for (const auto &[sum, row] : cases) {
        delegate().setSelectedRow(2);
        screen.touchesBegan();
        screen.scrollWheel(sum / 2);
        screen.scrollWheel(sum / 2);
        screen.touchesEnded();
        EXPECT_EQ(selectedRow(), row) << sum;
    }
    // Scrolling left over from an earlier showing does not count towards a swipe.
    delegate().setSelectedRow(2);
    // The -400 from before the screen disappeared and the -400 after it are not added together, so
    // the selection stays at row 2.
    screen.scrollWheel(-400);
    screen.viewWillDisappear();
    show();
    screen.scrollWheel(-400);
    screen.touchesEnded();
    EXPECT_EQ(selectedRow(), 2);

    // The first exam's previous row is -2, which the side list ignores.
    ProbeScreen first;
    first.setExamKey("Keyboard");
    first.touchesBegan();
    first.scrollWheel(600);
    first.touchesEnded();
    // Keyboard is at index 0, so its previous row, 0 - 2, is -2.
    EXPECT_EQ(selectedRow(), -2);
}

} // namespace
