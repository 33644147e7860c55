// The trackpad screen, driven through the simulated trackpad: all 25 cells pass at the 25th within
// the same event, touches count only after the instruction sheet and never from a swipe's
// beginning, pointer moves and clicks restart the count-down, Next leaves the row not tested, and
// the time-out fails, unlocks and moves on during an auto run; a finger swept over the control
// panel's trackpad passes it.
#include "app/notification_center.h"
#include "exams/input/touch_pad_view_controller.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

namespace sim = platform::sim;
using platform::EventType;

QPointF centreOf(int column, int row)
{
    return QPointF(0.2 * column + 0.1, 0.2 * row + 0.1);
}

QList<QPointF> allCells()
{
    QList<QPointF> at;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            at.append(centreOf(c, r));
    return at;
}

class TouchPadScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        NotificationCenter::defaultCenter().reset();
        NotificationCenter::defaultCenter().addObserver(&observer, "tabUpdated", [this](const QVariantMap &) { ++tabPosts; });
        delegate.setAllKeys({"Keyboard", "separator", "TouchPad", "separator", "LeftClick"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen = std::make_unique<TouchPadViewController>();
        show();
    }
    void TearDown() override
    {
        sim::trackpadLiftAll();
        if (screen->isShown())
            screen->viewWillDisappear();
        screen.reset();
        NotificationCenter::defaultCenter().reset();
        ScreenTestBase::TearDown();
    }
    void show()
    {
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Start, and the operator dismisses the instruction.
    void start()
    {
        screen->startButtonPressed();
        ASSERT_NE(screen->attachedSheet(), nullptr);
        screen->attachedSheet()->buttons().first()->click();
        ASSERT_TRUE(screen->countsTouches());
    }
    int touchedCells() const
    {
        int n = 0;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 5; ++r)
                n += screen->cellIsTouched(c, r) ? 1 : 0;
        return n;
    }

    QObject observer;
    int tabPosts = 0;
    std::unique_ptr<TouchPadViewController> screen;
};

TEST_F(TouchPadScreen, AllCellsPassAtTheTwentyFifthWithinOneEvent)
{
    start();
    EXPECT_EQ(delegate.LockPanel(), 1);
    sim::trackpadTouchDown(allCells());
    EXPECT_EQ(marks, (QStringList{"TouchPad:-1", "TouchPad:1"}));
    EXPECT_EQ(touchedCells(), 25) << "the cells keep their colour after the pass";
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_FALSE(screen->nextButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    sim::trackpadLiftAll();

    // One finger sliding over the grid, cells touched many times, passes when the last is reached.
    start();
    EXPECT_EQ(touchedCells(), 0);
    const quint64 finger = sim::trackpadFingerDown(centreOf(0, 0));
    sim::trackpadFingerMove(finger, QPointF(1.0, 0.5)); // the right edge: outside the grid
    EXPECT_EQ(screen->areaArray(), QList<int>{1});
    for (const QPointF &at : allCells())
        sim::trackpadFingerMove(finger, at);
    EXPECT_EQ(marks.last(), "TouchPad:1");
    EXPECT_EQ(marks.size(), 4);
}

TEST_F(TouchPadScreen, OneFingerSweptOverThePanelsTrackpadPasses)
{
    QWidget *panel = sim::openControlPanel();
    auto *surface = panel->findChild<QWidget *>("trackpadSurface");
    ASSERT_NE(surface, nullptr) << "the panel has a trackpad to drag on";
    start();
    // Pressed at the top-left corner, the finger rests on the pad's top-left cell.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_EQ(sim::trackpadTouches().size(), 1);
    EXPECT_EQ(screen->areaArray(), QList<int>{21});
    // Swept back and forth along five bands from the top, every cell turns green.
    const int w = surface->width(), h = surface->height();
    for (int band = 0; band < 5 && marks.size() < 2; ++band) {
        const int y = h * (2 * band + 1) / 10;
        for (int step = 0; step <= 20; ++step) {
            const int x = 1 + (band % 2 == 0 ? step : 20 - step) * (w - 2) / 20;
            QTest::mouseMove(surface, QPoint(x, y));
        }
    }
    EXPECT_EQ(marks, (QStringList{"TouchPad:-1", "TouchPad:1"}));
    EXPECT_EQ(touchedCells(), 25);
    // A drag past the picture's edge stays on the pad; the release lifts the finger.
    QTest::mouseMove(surface, QPoint(w + 40, h + 40));
    ASSERT_EQ(sim::trackpadTouches().size(), 1);
    EXPECT_EQ(sim::trackpadTouches().first().normalizedPosition, QPointF(1 - 0.5 / w, 0.5 / h));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(w + 40, h + 40));
    EXPECT_TRUE(sim::trackpadTouches().isEmpty());
    panel->close();
}

TEST_F(TouchPadScreen, TouchesCountOnlyAfterTheSheetAndNeverFromASwipesBeginning)
{
    screen->startButtonPressed();
    EXPECT_TRUE(screen->instructionImages().first()->isVisibleTo(screen.get()));
    sim::trackpadTouchDown({centreOf(1, 1)});
    sim::trackpadLiftAll();
    EXPECT_EQ(touchedCells(), 0) << "the sheet is still up";
    EXPECT_EQ(screen->currentCountDownTime(), screen->countDownTime());
    TimeSeam::advance(2000);
    EXPECT_EQ(screen->currentCountDownTime(), screen->countDownTime() - 2) << "the count-down already runs";
    screen->attachedSheet()->buttons().first()->click();
    EXPECT_FALSE(screen->instructionImages().first()->isVisibleTo(screen.get()));

    const quint64 finger = sim::trackpadFingerDown(centreOf(2, 3), EventType::swipe);
    EXPECT_EQ(touchedCells(), 0) << "a swipe's beginning";
    sim::trackpadFingerMove(finger, centreOf(4, 4));
    EXPECT_TRUE(screen->cellIsTouched(4, 4)) << "its moves count";
    EXPECT_FALSE(screen->cellIsTouched(2, 3));
    EXPECT_EQ(screen->areaArray(), QList<int>{25});
}

TEST_F(TouchPadScreen, PointerAndKeysRestartTheCountDown)
{
    start();
    for (EventType type : {EventType::mouseMoved, EventType::leftMouseDown}) {
        TimeSeam::advance(5000);
        sim::injectMouse(type);
        EXPECT_EQ(screen->currentCountDownTime(), screen->countDownTime()) << int(type);
    }
    TimeSeam::advance(5000);
    sim::injectKeyDown(0);
    EXPECT_EQ(screen->currentCountDownTime(), screen->countDownTime());
}

TEST_F(TouchPadScreen, NextLeavesTheRowNotTestedAndLeavingUnlocks)
{
    start();
    ASSERT_TRUE(screen->nextButton()->isVisibleTo(screen.get()));
    screen->nextButton()->click();
    EXPECT_EQ(tabPosts, 1);
    EXPECT_EQ(marks, QStringList{"TouchPad:-1"});
    EXPECT_EQ(delegate.checkKeys()[2], -1);
    screen->viewWillDisappear(); // the page host leaves the page
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_FALSE(screen->isTesting());
}

TEST_F(TouchPadScreen, AutoRunStoppedStopsOnlyTheCountDown)
{
    screen->viewWillDisappear();
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    ASSERT_TRUE(screen->isTesting());
    screen->attachedSheet()->buttons().first()->click();
    AutoRunControl::AutoRun()->setRunning(false);
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusStart) << "the mark's status";
    TimeSeam::advance(30000);
    EXPECT_EQ(marks, QStringList{"TouchPad:-1"}) << "no time-out";
    EXPECT_EQ(delegate.LockPanel(), 1);
    sim::trackpadTouchDown(allCells());
    EXPECT_EQ(marks.last(), "TouchPad:1");
    EXPECT_EQ(delegate.LockPanel(), 0);

    // Shown again with no auto run: the button tells the pass.
    screen->viewWillDisappear();
    show();
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
}

TEST_F(TouchPadScreen, TimeOutFailsUnlocksAndMovesOnDuringAnAutoRun)
{
    screen->viewWillDisappear();
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    ASSERT_TRUE(screen->isTesting());
    EXPECT_EQ(delegate.LockPanel(), 1);
    TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
    EXPECT_EQ(marks.last(), "TouchPad:0");
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_EQ(tabPosts, 1) << "the next page at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow().value_or(-1), 4) << "then the next row, queued";
    AutoRunControl::AutoRun()->setRunning(false);
}

} // namespace
