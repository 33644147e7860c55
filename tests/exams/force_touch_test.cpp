// The Force Touch screen: the level rounding and run counter, the pass when levels 0 to 9 are all
// reached (once), the cells lit by pressure (restyled only where a reading changes them), not
// available unless FORCE_TOUCH is the number 1, one pressure monitor at most, no verdict after
// Stop, and the pressure a held mouse press makes.
#include "app/custom_util.h"
#include "exams/input/force_touch_view_controller.h"
#include "platform/sim_control.h"
#include "shell/click_guard.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

namespace sim = platform::sim;

// levelOf rounds pressure × 10 half up: 0.049 gives 0.49, which is 0, and 0.05 gives 0.5, which is
// 1. Pressures of 0.95 and above reach level 10, which exists but never counts toward the pass.
TEST(PressureLevels, RoundsHalvesUpAndCountsTheRunOnce)
{
    struct Case
    {
        float pressure;
        int level;
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.049f, 0}, Case{0.05f, 1}, Case{0.5f, 5}, Case{0.949f, 9},
                         Case{0.95f, 10}, Case{1.0f, 10}})
        EXPECT_EQ(PressureLevels::levelOf(c.pressure), c.level) << c.pressure;

    PressureLevels levels;
    // In any order; the pass comes with the reading that marks the last missing level.
    const float order[] = {0.9f, 0.3f, 0.0f, 0.1f, 0.2f, 0.4f, 0.5f, 0.6f, 0.7f};
    for (float p : order)
        EXPECT_FALSE(levels.mark(p)) << p;
    EXPECT_FALSE(levels.mark(0.96f)) << "level 10 does not count";
    // Eleven slots means levels 0 to 10, the last added by the 0.96 reading.
    EXPECT_EQ(levels.marks().size(), 11);
    EXPECT_TRUE(levels.mark(0.8f));
    EXPECT_FALSE(levels.mark(0.8f)) << "once";
    EXPECT_FALSE(levels.mark(1.0f));
    EXPECT_EQ(levels.marks().size(), 11) << "the eleventh slot is added once";
    // After clearing, completing again passes again.
    levels.clear();
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(levels.mark(i / 10.0f));
    EXPECT_TRUE(levels.mark(0.9f));
}

// The row list matches the five-finger fixture with ForceTouch at index 2, and FORCE_TOUCH 1 makes
// the screen available unless a test overrides it.
class ForceTouch : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        delegate.setAllKeys({"RightClick", "separator", "ForceTouch", "separator", "TouchBar"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict({{"FORCE_TOUCH", 1}});
        screen = std::make_unique<ForceTouchViewController>();
        // At 900 by 600, the point (20, 300) used by the held-press test lies on the surface, away
        // from the Start button.
        screen->resize(900, 600);
        screen->show();
        show();
    }
    void TearDown() override
    {
        dropScreen(screen);
        // The simulated input settings, the auto run and the simulator are put back to their
        // defaults so that no test inherits another's setup.
        sim::setRealInput(std::nullopt);
        sim::setHeldPressPacedByHand(false);
        AutoRunControl::AutoRun()->setRunning(false);
        sim::reset();
        ScreenTestBase::TearDown();
    }
    void show()
    {
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Each level from from to to inclusive is injected as level / 10, so the defaults reach all
    // ten counted levels and sweep(0, 8) leaves level 9 missing.
    static void sweep(int from = 0, int to = 9)
    {
        for (int level = from; level <= to; ++level)
            sim::injectPressure(level / 10.0f);
    }
    int litCells() const
    {
        int lit = 0;
        for (const QLabel *cell : screen->levelCells())
            lit += ForceTouchViewController::cellIsLit(cell) ? 1 : 0;
        return lit;
    }
    int row() const { return delegate.SelectedRow().value_or(-99); }

    std::unique_ptr<ForceTouchViewController> screen;
};

// Only the number 1 (whole or 1.0) makes the screen available; the text "1", 0, 2 or a missing key
// all give mark -2. This holds the same on all three machine profiles.
TEST_F(ForceTouch, OutcomeTableOnThreeMachines)
{
    struct Case
    {
        const char *name;
        QVariant flag; // invalid: the key is missing
        int mark;
    };
    const Case cases[] = {
        {"number 1", 1, 1},         {"number 1.0", 1.0, 1},     {"text 1", QStringLiteral("1"), -2},
        {"number 0", 0, -2},        {"number 2", 2, -2},        {"missing", QVariant(), -2},
    };
    for (const char *profile : {"mbp15-intel-touchbar", "mbp18-apple-silicon", "imac-intel"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(profile) + ": " + c.name);
            ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile)));
            // An invalid QVariant stands for a missing key, so the map is left empty.
            delegate.setMacBookInfoDict(c.flag.isValid() ? QVariantMap{{"FORCE_TOUCH", c.flag}} : QVariantMap{});
            marks.clear();
            screen->viewWillDisappear();
            show();
            screen->startButton()->click();
            ASSERT_NE(screen->attachedSheet(), nullptr);
            // On the not-available path, Start logs -1 then -2, no pressure monitor is made, and
            // later readings add nothing.
            if (c.mark == -2) {
                EXPECT_EQ(marks, (QStringList{"ForceTouch:-1", "ForceTouch:-2"}));
                EXPECT_FALSE(screen->isTesting());
                EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
                EXPECT_TRUE(screen->notSupportedLabel()->isVisible());
                EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_FORCE_TOUCH_NOT_SUPPORT"));
                EXPECT_FALSE(screen->hasPressureMonitor());
                sweep();
                EXPECT_EQ(marks.size(), 2);
            } else {
                EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_FORCE_TOUCH_WARN_MESSAGE"));
                sweep(0, 8);
                EXPECT_EQ(marks, QStringList{"ForceTouch:-1"});
                // Level 9 is the last missing one, so this single reading passes, and the sweep
                // after it shows the pass comes once.
                sweep(9, 9);
                EXPECT_EQ(marks, (QStringList{"ForceTouch:-1", "ForceTouch:1"}));
                EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
                sweep();
                EXPECT_EQ(marks.size(), 2);
            }
        }
    }
}

// With 50 cells lit in proportion to pressure, 0.5 lights cells 0 to 24 and 1.0 lights all 50.
TEST_F(ForceTouch, CellsFollowTheLatestReadingEveryFiftyMilliseconds)
{
    EXPECT_EQ(screen->levelCells().size(), 50);
    TimeSeam::advance(50);
    EXPECT_EQ(litCells(), 0) << "no reading yet";
    screen->startButton()->click();
    sim::injectPressure(0.5f);
    EXPECT_EQ(litCells(), 0) << "drawn by the timer, not by the event";
    TimeSeam::advance(50);
    EXPECT_EQ(litCells(), 25);
    EXPECT_TRUE(ForceTouchViewController::cellIsLit(screen->levelCells()[24]));
    EXPECT_FALSE(ForceTouchViewController::cellIsLit(screen->levelCells()[25]));
    sim::injectPressure(0.0f);
    TimeSeam::advance(50);
    EXPECT_EQ(litCells(), 0);
    sim::injectPressure(1.0f);
    TimeSeam::advance(50);
    EXPECT_EQ(litCells(), 50);
}

// The cells are redrawn every 50 ms for the life of the screen: a tick restyles only the cells
// whose state the reading changed, none while it holds.
TEST_F(ForceTouch, ATickRestylesOnlyTheCellsThatChange)
{
    // The cells that got a style change.
    struct StyleChanges : QObject
    {
        // A set counts each restyled cell once however many style events it gets.
        QSet<QObject *> cells;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::StyleChange)
                cells.insert(watched);
            // Returning false lets each event still reach its cell.
            return false;
        }
    } changes;
    for (QLabel *cell : screen->levelCells())
        cell->installEventFilter(&changes);
    screen->startButton()->click();
    struct Step
    {
        float pressure;
        int restyled;
        int lit;
    };
    // Lit cells are pressure × 50, rounded: 0.75 gives 37.5, which is 38, so 13 new cells are
    // restyled, and 0.25 gives 13, so 38 − 13 = 25 go dark. A repeated reading restyles none.
    for (const Step step : {Step{0.5f, 25, 25}, Step{0.5f, 0, 25}, Step{0.75f, 13, 38}, Step{0.25f, 25, 13},
                            Step{0.25f, 0, 13}}) {
        SCOPED_TRACE(step.pressure);
        changes.cells.clear();
        sim::injectPressure(step.pressure);
        TimeSeam::advance(50);
        EXPECT_EQ(changes.cells.size(), step.restyled);
        EXPECT_EQ(litCells(), step.lit);
    }
    changes.cells.clear();
    // At 50 ms per tick, 500 ms is ten ticks.
    TimeSeam::advance(500);
    EXPECT_TRUE(changes.cells.isEmpty()) << "ten ticks with the reading unchanged";
}

TEST_F(ForceTouch, OneMonitorAtMostAndNoVerdictAfterStopOrLeaving)
{
    // Only monitors registered with the pressure mask are counted.
    const auto pressureMonitors = [] { return sim::monitorCount(platform::EventMasks::pressure); };
    EXPECT_EQ(pressureMonitors(), 0);
    screen->startButton()->click();
    screen->startButton()->click(); // Stop
    screen->startButton()->click();
    EXPECT_EQ(pressureMonitors(), 1);
    // Start cleared the levels: the pass needs all of them again.
    sweep(0, 4);
    screen->startButton()->click(); // Stop
    sweep(5, 9);
    // The run is started twice and stopped twice, giving two start marks; Stop adds no mark of its
    // own.
    EXPECT_EQ(marks, (QStringList{"ForceTouch:-1", "ForceTouch:-1"})) << "no verdict after Stop";
    screen->viewWillDisappear();
    // Leaving the page removes the monitor, so the sweep after it reaches nothing.
    EXPECT_EQ(pressureMonitors(), 0);
    sweep();
    EXPECT_EQ(marks.size(), 2);
}

TEST_F(ForceTouch, TimeOutFailsAndTheNotAvailableAlertMovesOnOnlyDuringAnAutoRun)
{
    screen->startButton()->click();
    TimeSeam::advance(16'000);
    EXPECT_EQ(marks.last(), "ForceTouch:0");

    // An empty dictionary has no FORCE_TOUCH key, so each pass below brings up the not-available
    // sheet.
    delegate.setMacBookInfoDict({});
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        screen->viewWillDisappear();
        delegate.setSelectedRow(2);
        AutoRunControl::AutoRun()->setRunning(running);
        show();
        if (!running)
            screen->startButton()->click();
        ASSERT_NE(screen->attachedSheet(), nullptr);
        QCoreApplication::processEvents();
        // The sheet alone does not move the row; only dismissing it during an auto run moves it
        // past the separator to 4.
        EXPECT_EQ(row(), 2);
        screen->attachedSheet()->buttons().first()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), running ? 4 : 2);
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

TEST_F(ForceTouch, TheNotAvailableSheetMovesTheAutoRunOnHoweverTheOperatorEndsIt)
{
    delegate.setMacBookInfoDict({});
    // With the key missing the screen is not available, and 2 is its row in the fixture's list.
    expectTheSheetMovesTheAutoRunOn(delegate, *screen, 2);
}

TEST_F(ForceTouch, AHeldMousePressOnTheSurfaceRampsThePressureToAPass)
{
    // Real input with hand pacing makes the held press build pressure only as advanceHeldPress
    // moves time along.
    sim::setRealInput(true);
    sim::setHeldPressPacedByHand(true);
    // The ramp is not a straight line: half pressure comes after one second, but full pressure
    // only after five.
    EXPECT_FLOAT_EQ(sim::pressureAfterHolding(0), 0.0f);
    EXPECT_FLOAT_EQ(sim::pressureAfterHolding(1000), 0.5f);
    EXPECT_FLOAT_EQ(sim::pressureAfterHolding(5000), 1.0f);

    QWindow *window = screen->windowHandle();
    ASSERT_NE(window, nullptr);
    // A press on the Start button is a click, not a press (made once the screen has been up a
    // moment, as a click aimed at it is).
    const QPoint start = screen->startButton()->mapTo(screen.get(), screen->startButton()->rect().center());
    TimeSeam::advance(ClickGuard::kGuardMs);
    QTest::mouseClick(window, Qt::LeftButton, {}, start);
    ASSERT_TRUE(screen->isTesting());
    EXPECT_FALSE(sim::pressHeld());
    // The instruction sheet holds the window until it is dismissed.
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->attachedSheet()->buttons().first()->click();

    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 300));
    ASSERT_TRUE(sim::pressHeld());
    // This allows at most 40 × 50 ms = 2 s of holding, and it stops as soon as the run ends with
    // its verdict.
    for (int step = 0; step < 40 && screen->isTesting(); ++step)
        sim::advanceHeldPress(50);
    EXPECT_EQ(marks.last(), "ForceTouch:1");
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_FALSE(sim::pressHeld());
    // A tick after letting go, the reading is 0, so no cell stays lit.
    TimeSeam::advance(50);
    EXPECT_EQ(litCells(), 0) << "letting go reads 0";
}

} // namespace
