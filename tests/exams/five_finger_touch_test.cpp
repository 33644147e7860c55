// The five-finger touch screen, driven through the simulated trackpad: five fingers pass whether
// they land together or one by one, other counts and moves do nothing, the time-out fails, and
// the instruction sheet with its pictures goes when the page is left.
#include "app/custom_util.h"
#include "exams/input/five_finger_touch_view_controller.h"
#include "platform/sim_control.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;

class FiveFingerTouch : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        // Each key pairs with the mark at the same index, so this screen's entry is index 2;
        // separators sit at 1 and 3 with -3, and the test entries start at -1.
        delegate.setAllKeys({"TouchPad", "separator", "FiveFingerTouch", "separator", "LeftClick"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // The screen takes its row from allKeys when it is made.
        made = std::make_unique<FiveFingerTouchViewController>();
        // The raw alias stays valid until made.reset() in TearDown, and the tests call the screen
        // through it.
        screen = made.get();
        made->show();
        made->viewWillAppear();
        made->viewDidAppear();
    }
    // The order matters: the fingers are lifted and the page is left while the screen still
    // exists, then it is destroyed, so no touch or run outlives the test.
    void TearDown() override
    {
        sim::trackpadLiftAll();
        made->viewWillDisappear();
        made.reset();
        ScreenTestBase::TearDown();
    }
    // The n points lie on one row at height 0.5, 0.15 apart from x 0.1: five end at 0.7 and six at
    // 0.85, all inside the unit square.
    static QList<QPointF> fingers(int n)
    {
        QList<QPointF> at;
        for (int i = 0; i < n; ++i)
            at.append(QPointF(0.1 + 0.15 * i, 0.5));
        return at;
    }
    bool labelIsOrange() const
    {
        // This is an exact colour match, so only the pass colour counts; the default label colour
        // fails it.
        return screen->fiveFingerTouchLabel()->palette().color(QPalette::WindowText) == QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    }
    // -99 stands for "no row selected" and can never equal a real index.
    int row() const { return delegate.SelectedRow().value_or(-99); }

    std::unique_ptr<FiveFingerTouchViewController> made;
    FiveFingerTouchViewController *screen = nullptr;
};

// Both landing styles run in one fixture, clearing marks each round, so the second round also
// shows that a new Start after a pass begins a fresh run.
TEST_F(FiveFingerTouch, FiveFingersPassTogetherOrOneByOne)
{
    for (bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "one by one");
        marks.clear();
        screen->startButtonPressed();
        EXPECT_FALSE(labelIsOrange());
        if (together) {
            sim::trackpadTouchDown(fingers(5));
        } else {
            for (const QPointF &at : fingers(5)) {
                // The run is still on before each landing, so one to four fingers give no verdict
                // and only the fifth one does.
                EXPECT_TRUE(screen->isTesting());
                sim::trackpadFingerDown(at);
            }
        }
        // The start mark comes first and the pass follows, with no time-out or extra mark between
        // them.
        EXPECT_EQ(marks, (QStringList{"FiveFingerTouch:-1", "FiveFingerTouch:1"}));
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        EXPECT_TRUE(labelIsOrange());
        // Further touches change nothing.
        sim::trackpadLiftAll();
        sim::trackpadTouchDown(fingers(5));
        EXPECT_EQ(marks.size(), 2);
        // Lifting here lets the next round begin on an empty trackpad.
        sim::trackpadLiftAll();
    }
}

TEST_F(FiveFingerTouch, OtherCountsMovesAndLiftsDoNothing)
{
    screen->startButtonPressed();
    // Four land and one moves: nothing; the fifth landing passes.
    const QList<quint64> four = sim::trackpadTouchDown(fingers(4));
    sim::trackpadFingerMove(four[0], QPointF(0.9, 0.9));
    EXPECT_EQ(marks.last(), "FiveFingerTouch:-1");
    sim::trackpadFingerDown(QPointF(0.8, 0.2));
    EXPECT_EQ(marks.last(), "FiveFingerTouch:1");
    sim::trackpadLiftAll();

    marks.clear();
    screen->startButtonPressed();
    sim::trackpadTouchDown(fingers(6)); // six at once
    // The identities are read back from the trackpad because six landed at once and the test needs
    // each of them to lift or move one.
    const QList<quint64> resting = [] {
        QList<quint64> ids;
        for (const platform::Touch &t : sim::trackpadTouches())
            ids.append(t.identity);
        return ids;
    }();
    ASSERT_EQ(resting.size(), 6);
    sim::trackpadFingerUp(resting[0]); // five left by lifting: not judged
    sim::trackpadFingerMove(resting[1], QPointF(0.5, 0.1)); // five moving: not judged
    // Six landing, lifting to five and moving with five all leave only the start mark.
    EXPECT_EQ(marks, QStringList{"FiveFingerTouch:-1"});
    EXPECT_TRUE(screen->isTesting());
    sim::trackpadLiftAll();
    sim::trackpadTouchDown(fingers(4)); // four: nothing
    EXPECT_TRUE(screen->isTesting());

    // Five while no test runs: only logged.
    screen->startButtonPressed();
    sim::trackpadLiftAll();
    sim::trackpadTouchDown(fingers(5));
    EXPECT_EQ(marks, QStringList{"FiveFingerTouch:-1"});
}

TEST_F(FiveFingerTouch, StartAgainRetestsAndResetsTheLabel)
{
    screen->startButtonPressed();
    sim::trackpadTouchDown(fingers(5));
    sim::trackpadLiftAll();
    ASSERT_TRUE(labelIsOrange());
    screen->startButtonPressed();
    EXPECT_FALSE(labelIsOrange());
    EXPECT_EQ(screen->fiveFingerTouchLabel()->palette().color(QPalette::WindowText),
              QApplication::palette(screen->fiveFingerTouchLabel()).color(QPalette::WindowText));
    // Index 2 is this screen's entry, and a new Start sets it back to -1.
    EXPECT_EQ(delegate.checkKeys()[2], -1);
    EXPECT_TRUE(screen->isTesting());
}

// On each pass the page is left and shown again with row 2 selected; during an auto run the
// appearance alone starts the test, otherwise Start does.
TEST_F(FiveFingerTouch, TimeOutFailsAndMovesOnOnlyDuringAnAutoRun)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        screen->viewWillDisappear();
        delegate.setSelectedRow(2);
        AutoRunControl::AutoRun()->setRunning(running);
        screen->viewWillAppear();
        screen->viewDidAppear();
        if (!running)
            screen->startButtonPressed();
        ASSERT_TRUE(screen->isTesting());
        // 16 seconds is past the screen's time-out, so the run fails with mark 0.
        TimeSeam::advance(16'000);
        EXPECT_EQ(marks.last(), "FiveFingerTouch:0");
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(row(), 2);
        // The move to the next row happens only once queued events run, and it lands on 4 because
        // index 3 is a separator.
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), running ? 4 : 2);
        // Setting running back to false keeps the auto run from leaking into the next pass or
        // test.
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

TEST_F(FiveFingerTouch, FailStaysAndPassMovesDuringAnAutoRun)
{
    AutoRunControl::AutoRun()->setRunning(true);
    // Showing the page again with the auto run on makes the appearance start the test itself.
    screen->viewWillDisappear();
    screen->viewWillAppear();
    screen->viewDidAppear();
    ASSERT_TRUE(screen->isTesting());
    screen->FailButtonPressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(marks.last(), "FiveFingerTouch:0");
    // A failure leaves the row on this screen even after events are processed, while the pass
    // below moves it to 4.
    EXPECT_EQ(row(), 2);

    screen->startButtonPressed();
    sim::trackpadTouchDown(fingers(5));
    EXPECT_EQ(row(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 4);
}

TEST_F(FiveFingerTouch, PicturesShowWithTheSheetAndLeavingEndsIt)
{
    EXPECT_FALSE(screen->touchPadImage()->isVisible());
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_FIVE_FINGER_TOUCH_WARN_MESSAGE"));
    EXPECT_TRUE(screen->fiveFingerImage()->isVisible());
    EXPECT_TRUE(screen->touchPadImage()->isVisible());
    // The sheet and both pictures appear with Start, but the pass button stays hidden.
    EXPECT_FALSE(screen->passButton()->isVisible()) << "the trackpad decides, not the operator";

    // Touches count while the sheet is up.
    sim::trackpadTouchDown(fingers(5));
    EXPECT_EQ(marks.last(), "FiveFingerTouch:1");
    sim::trackpadLiftAll();

    // Dismissing the sheet hides the pictures.
    ASSERT_NE(screen->attachedSheet(), nullptr);
    // The sheet's first button dismisses it.
    screen->attachedSheet()->buttons().first()->click();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->fiveFingerImage()->isVisible());

    // Leaving the page while the sheet is up ends it.
    screen->startButtonPressed();
    screen->startButtonPressed();
    ASSERT_FALSE(screen->isTesting());
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    // Leaving the page closes the sheet, hides both pictures and ends the run in one step.
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->fiveFingerImage()->isVisible());
    EXPECT_FALSE(screen->touchPadImage()->isVisible());
    EXPECT_FALSE(screen->isTesting());
    sim::trackpadTouchDown(fingers(5));
    EXPECT_EQ(marks.last(), "FiveFingerTouch:-1") << "a hidden screen gets no touches";
    // Showing the page again pairs TearDown's viewWillDisappear with an appearance.
    screen->viewWillAppear();
    screen->viewDidAppear();
}

} // namespace
