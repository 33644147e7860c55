// The cycle every guided test screen shares, on a reference screen: the countdown and its time-out,
// keys restarting it, the auto run, the hand-over after a verdict (queued: it happens only once
// the event loop turns), swipes, the Start button's status words and a screen outside the run.
#include "app/notification_center.h"
#include "exams/exam_screen_frame.h"
#include "platform/sim_control.h"
#include "shell/tab_view_controller.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {


using platform::EventType;
using Cycle = TestViewController;

// The reference screen: the frame with a replaceable auto-run start.
class ReferenceScreen : public ExamScreenFrame
{
public:
    using ExamScreenFrame::ExamScreenFrame;
    std::function<void()> onAutoRunStarted; // empty: the frame's own
    // Called when the auto run starts. With the hook set, the table case below expects it to run
    // once and no test to start.
    void autoRunStarted() override
    {
        if (onAutoRunStarted)
            onAutoRunStarted();
        else
            ExamScreenFrame::autoRunStarted();
    }
};

// Each test starts with a reset notification centre and five keys with "LeftClick" at row 2, its
// neighbours at 0 and 4, and -3 in the check keys at the two separator rows. It gets a fresh
// LeftClick screen that is not yet shown. tabPosts counts "tabUpdated" posts.
class ScreenPattern : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        // Resetting before adding the observer keeps observers left by another test from counting
        // posts here.
        NotificationCenter::defaultCenter().reset();
        delegate.setAllKeys({"Keyboard", "separator", "LeftClick", "separator", "RightClick"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        NotificationCenter::defaultCenter().addObserver(&observer, "tabUpdated", [this](const QVariantMap &) { ++tabPosts; });
        // Created but not shown; each test calls show() once it has set the options it needs.
        screen = std::make_unique<ExamScreenFrame>("LeftClick", "Left click");
    }
    void TearDown() override
    {
        // Only a screen that is still shown is told it disappears, since many tests already called
        // viewWillDisappear themselves.
        if (screen && screen->isShown())
            screen->viewWillDisappear();
        // The screen goes before the trackpad is lifted and the centre reset, so it cannot react
        // to either.
        screen.reset();
        // Lifts any simulated fingers left down, so the next test starts with no trackpad touches.
        platform::sim::trackpadLiftAll();
        NotificationCenter::defaultCenter().reset();
        ScreenTestBase::TearDown();
    }

    // Tests that need a real window, for key clicks or isVisible, call screen->show() first. The
    // others check widgets with isVisibleTo.
    void show() { appear(*screen); }
    // One pass over posted events. Queued hand-overs after a verdict or a swipe happen only here,
    // so tests read the row before and after it.
    static void turnEventLoop() { QCoreApplication::processEvents(); }
    // The label is repainted on ticks, so it can lag currentCountDownTime, which changes at once
    // on input.
    QString label() const { return screen->outlets().countDownLabel->text(); }
    // -99 stands for no selection at all, apart from -1, which a screen outside the run is
    // expected to select.
    int row() const { return delegate.SelectedRow().value_or(-99); }

    QObject observer;
    int tabPosts = 0;
    std::unique_ptr<ExamScreenFrame> screen;
};

// Start marks the row not tested (-1) and shows 15. Fifteen ticks bring the label to 0 with the
// test still on. The sixteenth tick times out, marks 0, puts 15 back and shows Failed.
TEST_F(ScreenPattern, TimeOutComesOnTheTickAfterTheLabelShowsZero)
{
    show();
    EXPECT_EQ(row(), 2) << "the screen selects its own row";
    screen->startButton()->click();
    EXPECT_EQ(marks, QStringList{"LeftClick:-1"});
    EXPECT_EQ(label(), "15");
    ticks(15);
    EXPECT_EQ(label(), "0");
    EXPECT_TRUE(screen->isTesting());
    ticks(1);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(marks.last(), "LeftClick:0");
    EXPECT_EQ(label(), "15");
    EXPECT_EQ(screen->startButtonStatus(), Cycle::statusFailed);
}

// Each case shows the screen, starts it, lets five ticks pass (15 to 10) and sends one input. An
// input that restarts sets the count to 15 at once while the label still reads 10, then 14 after a
// tick. Otherwise it goes on to 9. A mask of 0 installs no monitor.
TEST_F(ScreenPattern, InputOfTheMonitoredKindsRestartsTheCount)
{
    struct Case
    {
        const char *name;
        platform::EventMask mask;
        std::function<void()> input;
        bool restarts;
    };
    const Case cases[] = {
        {"key down", platform::EventMasks::keys, [] { platform::sim::injectKeyDown(0, "a"); }, true},
        {"modifier", platform::EventMasks::keys,
         [] { platform::sim::injectFlagsChanged(56, platform::ModifierFlags::shift); }, true},
        {"pointer, keys only", platform::EventMasks::keys, [] { platform::sim::injectMouse(EventType::mouseMoved); }, false},
        {"pointer, keys and pointer", platform::EventMasks::keysAndPointer,
         [] { platform::sim::injectMouse(EventType::mouseMoved); }, true},
        {"click, keys and pointer", platform::EventMasks::keysAndPointer,
         [] { platform::sim::injectMouse(EventType::leftMouseDown); }, true},
        {"no monitor", 0, [] { platform::sim::injectKeyDown(0, "a"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is set before show(). Each case ends with viewWillDisappear, and the check
        // after the loop expects no monitor left.
        screen->cycleOptions().keyMonitorMask = c.mask;
        show();
        screen->startButtonPressed();
        ticks(5);
        c.input();
        // 10 is 15 less the five ticks; 15 means the input restarted the count.
        EXPECT_EQ(screen->currentCountDownTime(), c.restarts ? 15 : 10);
        EXPECT_EQ(label(), "10") << "the label follows at the next tick";
        ticks(1);
        EXPECT_EQ(label(), c.restarts ? "14" : "9");
        screen->viewWillDisappear();
    }
    // A hidden screen's monitor is gone.
    EXPECT_EQ(platform::sim::monitorCount(platform::EventMasks::keysAndPointer), 0);

    // A monitor that only lets events pass leaves the count alone.
    screen->cycleOptions().keyMonitorRestartsCount = false;
    // keyMonitorRestartsCount is off for this show, and a key down after five ticks must leave the
    // count where the ticks put it.
    show();
    screen->startButtonPressed();
    ticks(5);
    platform::sim::injectKeyDown(0, "a");
    // Five ticks from 15.
    EXPECT_EQ(screen->currentCountDownTime(), 10);
}

// By default real Qt key events do not reach the count, and only platform::sim injections do. With
// setRealInput(true) a real key click restarts it. The window must be exposed for QTest to deliver
// keys to its handle.
TEST_F(ScreenPattern, RealKeysCountOnlyWithTheRealInputSetting)
{
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    show();
    screen->startButtonPressed();
    ticks(5);
    QTest::keyClick(screen->windowHandle(), Qt::Key_A);
    EXPECT_EQ(screen->currentCountDownTime(), 10) << "simulated input is the default";

    // Switches to real input for the rest of this test; the nullopt at the end restores the
    // default for later tests.
    platform::sim::setRealInput(true);
    QTest::keyClick(screen->windowHandle(), Qt::Key_A);
    EXPECT_EQ(screen->currentCountDownTime(), 15);
    ticks(3);
    // Three ticks brought the count to 12. A Shift press alone puts it back to 15, as the
    // flags-changed case in the table does.
    QTest::keyPress(screen->windowHandle(), Qt::Key_Shift); // a modifier alone
    EXPECT_EQ(screen->currentCountDownTime(), 15);
    QTest::keyRelease(screen->windowHandle(), Qt::Key_Shift);
    platform::sim::setRealInput(std::nullopt);
}

// A screen shown while the auto run is on starts at once. Turning the run off and on again must
// not restart a test already running.
TEST_F(ScreenPattern, AutoRunStartsAShownScreenAndNeverStopsARunningTest)
{
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    EXPECT_TRUE(screen->isTesting()) << "shown during an auto run, the test starts at once";
    ticks(3);
    AutoRunControl::AutoRun()->setRunning(false);
    AutoRunControl::AutoRun()->setRunning(true);
    EXPECT_TRUE(screen->isTesting());
    // 15 less three ticks. A restart by the second setRunning(true) would show 15.
    EXPECT_EQ(label(), "12") << "the running test went on";

    // Leaving the page stops the test and its observation; coming back idle shows Start.
    screen->viewWillDisappear();
    EXPECT_FALSE(screen->isTesting());
    // After leaving, the screen no longer watches the auto run, so turning it off below cannot
    // affect it.
    EXPECT_FALSE(screen->isObservingAutoRun());
    AutoRunControl::AutoRun()->setRunning(false);
    // Shown again with the auto run off, the screen stays idle on Start.
    show();
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(screen->startButtonStatus(), Cycle::statusStart);
}

// Start, stop and Start again on a row already at -1. Each Start records -1 by default, two marks.
// With startRecordsNotTestedOnce set, neither records. After Done passes the row, the next Start
// records -1 in both modes, because the row no longer holds -1.
TEST_F(ScreenPattern, StartMarksNotTestedEachTimeUnlessTheScreenSaysOnce)
{
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "once" : "each time");
        marks.clear();
        // Puts row 2 back to -1 before each pass, since the pass before ended on a Start mark.
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen->cycleOptions().startRecordsNotTestedOnce = once;
        show();
        screen->startButtonPressed();
        screen->startButtonPressed(); // stop
        screen->startButtonPressed();
        EXPECT_EQ(marks.size(), once ? 0 : 2) << "the row is -1 already";
        screen->DoneButtonPressed();
        screen->startButtonPressed();
        EXPECT_EQ(marks.last(), "LeftClick:-1") << "a passed row is marked not tested again";
        screen->viewWillDisappear();
    }
}

// While testing Pass is shown. Start shows only if startHiddenWhileTesting is off. After Fail,
// Start is back and Pass is hidden in both modes.
TEST_F(ScreenPattern, StartMayGiveWayToPassAndFailWhileTesting)
{
    for (const bool hides : {false, true}) {
        SCOPED_TRACE(hides ? "hidden" : "shown");
        screen->cycleOptions().startHiddenWhileTesting = hides;
        show();
        screen->startButtonPressed();
        EXPECT_TRUE(screen->passButton()->isVisibleTo(screen.get()));
        EXPECT_EQ(screen->startButton()->isVisibleTo(screen.get()), !hides);
        screen->FailButtonPressed();
        EXPECT_TRUE(screen->startButton()->isVisibleTo(screen.get()));
        EXPECT_FALSE(screen->passButton()->isVisibleTo(screen.get()));
        screen->viewWillDisappear();
    }
}

// With IdleVerdictButtons::disabled the verdict buttons stay visible while idle but disabled, so a
// click records nothing. Start enables them, and after Fail records 0 they are visible and
// disabled again.
TEST_F(ScreenPattern, PassAndFailMayStayShownDisabledWhileIdle)
{
    screen->cycleOptions().idleVerdictButtons = Cycle::IdleVerdictButtons::disabled;
    show();
    EXPECT_TRUE(screen->passButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->passButton()->isEnabled());
    screen->passButton()->click();
    EXPECT_TRUE(marks.isEmpty());
    screen->startButtonPressed();
    EXPECT_TRUE(screen->failButton()->isEnabled());
    screen->failButton()->click();
    EXPECT_EQ(marks.last(), "LeftClick:0");
    EXPECT_TRUE(screen->failButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->failButton()->isEnabled());
}

// With startStartsCountDown off, Start begins the test but not the count: twenty ticks leave 15
// and the test running. After startCountDownTimer, sixteen ticks time it out, as in the first
// test.
TEST_F(ScreenPattern, AScreenMayStartItsCountDownItself)
{
    screen->cycleOptions().startStartsCountDown = false;
    show();
    screen->startButtonPressed();
    ticks(20);
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(label(), "15");
    screen->startCountDownTimer();
    ticks(16);
    EXPECT_EQ(marks.last(), "LeftClick:0");
}

// Each case builds a fresh screen, configures it, shows it, sets the auto run and starts the test
// if the run did not. It then gives one verdict. The row is checked right after and once more
// after the loop turns. A standard move goes two rows, 2 to 4, past the separator at 3. A page
// move posts "tabUpdated" at once and leaves the selection at 2.
TEST_F(ScreenPattern, VerdictsHandOverAsTheScreenSays)
{
    using W = Cycle::MoveWhen;
    using B = Cycle::MoveBy;
    enum class Verdict { done, fail, timeOut };
    struct Case
    {
        const char *name;
        Verdict verdict;
        bool running;
        std::function<void(Cycle::CycleOptions &)> configure;
        int rowBefore; // right after the verdict
        int rowAfter;  // once the event loop has turned
        bool tabMove;
    };
    // Leaves every option at its default.
    const auto standard = [](Cycle::CycleOptions &) {};
    const Case cases[] = {
        {"done, auto run", Verdict::done, true, standard, 2, 4, false},
        {"done, no auto run", Verdict::done, false, standard, 2, 2, false},
        {"fail, auto run", Verdict::fail, true, standard, 2, 4, false},
        {"fail, no auto run", Verdict::fail, false, standard, 2, 2, false},
        {"fail that never moves", Verdict::fail, true, [](auto &o) { o.fail.when = W::never; }, 2, 2, false},
        {"done by the page, at once", Verdict::done, true, [](auto &o) { o.done.by = B::tabMove; }, 2, 2, true},
        {"time-out of a screen whose fail stays, then marked", Verdict::timeOut, true,
         [](auto &o) {
             // A failure never moves here, but a time-out moves when the auto run is running and
             // the row is marked. The case without the auto run below expects no move.
             o.fail.when = W::never;
             o.afterTimeOut = {W::runningAndMarked, B::nextQueued};
         },
         2, 4, false},
        {"time-out, no auto run", Verdict::timeOut, false,
         [](auto &o) {
             o.fail.when = W::never;
             o.afterTimeOut = {W::runningAndMarked, B::nextQueued};
         },
         2, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen per case keeps the options of one case out of the next.
        screen = std::make_unique<ExamScreenFrame>("LeftClick", "Left click");
        c.configure(screen->cycleOptions());
        show();
        // Set after show(), so turning the run on may start the test on a shown screen. Start is
        // pressed below only if it did not.
        AutoRunControl::AutoRun()->setRunning(c.running);
        if (!screen->isTesting())
            screen->startButtonPressed();
        tabPosts = 0;
        // With the tab number cleared, a tab move in this case is the only thing that sets it.
        delegate.setTabNumber(std::nullopt);
        switch (c.verdict) {
        case Verdict::done: screen->DoneButtonPressed(); break;
        case Verdict::fail: screen->FailButtonPressed(); break;
        // Fifteen ticks to 0 and one more to the time-out.
        case Verdict::timeOut: ticks(16); break;
        }
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(row(), c.rowBefore);
        turnEventLoop();
        EXPECT_EQ(row(), c.rowAfter);
        EXPECT_EQ(tabPosts, c.tabMove ? 1 : 0);
        if (c.tabMove) {
            // The page number of row 4, the next exam after LeftClick.
            EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(4));
        }
        AutoRunControl::AutoRun()->setRunning(false);
        screen->viewWillDisappear();
        // Puts the selection back on LeftClick's row, since moving cases leave it at 4.
        delegate.setSelectedRow(2);
    }
}

// A swipe moves only when its sum is beyond 500 in size. A negative sum goes to the next exam, 2
// to 4. A positive one goes to the previous exam by its page, posting "tabUpdated" and leaving the
// row. nextOnly drops the previous swipe; none drops both.
TEST_F(ScreenPattern, SwipesMoveOnlyBeyondFiveHundred)
{
    struct Case
    {
        double sum;
        Cycle::Swipe swipe;
        int rowAfter;
        int tabPosts;
        // The first six cases move to the next exam by the queued selection.
        Cycle::MoveBy nextBy = Cycle::MoveBy::nextQueued;
    };
    const Case cases[] = {
        {-500.0, Cycle::Swipe::both, 2, 0},   {500.0, Cycle::Swipe::both, 2, 0},
        {-500.5, Cycle::Swipe::both, 4, 0},   {500.5, Cycle::Swipe::both, 2, 1},
        {500.5, Cycle::Swipe::nextOnly, 2, 0}, {-500.5, Cycle::Swipe::none, 2, 0},
        // The next exam by its page: the side list's selection stays, the page changes.
        {-500.5, Cycle::Swipe::both, 2, 1, Cycle::MoveBy::tabMove},
    };
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sum);
        screen->cycleOptions().swipe = c.swipe;
        screen->cycleOptions().swipeNextBy = c.nextBy;
        delegate.setSelectedRow(2);
        tabPosts = 0;
        platform::sim::trackpadSwipe(c.sum);
        // The selection changes only when the event loop turns.
        EXPECT_EQ(row(), 2) << "nothing moves before the event loop turns";
        turnEventLoop();
        EXPECT_EQ(row(), c.rowAfter);
        EXPECT_EQ(tabPosts, c.tabPosts);
    }
    // Across all cases no row was marked.
    EXPECT_TRUE(marks.isEmpty()) << "a swipe records nothing";

    // A hidden screen does not swipe.
    screen->cycleOptions().swipe = Cycle::Swipe::both;
    screen->viewWillDisappear();
    delegate.setSelectedRow(2);
    // A -600 swipe after viewWillDisappear; the row must stay at 2.
    platform::sim::trackpadSwipe(-600);
    turnEventLoop();
    EXPECT_EQ(row(), 2);
}

// Each known word sets the status and paints the button with its colour, and the status int is
// kept on the button's "startButtonStatus" property too. An unknown word such as "Done" changes
// neither status, style sheet nor title.
TEST_F(ScreenPattern, StatusWordsPaintTheButtonAndUnknownWordsLeaveIt)
{
    show();
    QPushButton *button = screen->startButton();
    const struct
    {
        const char *word;
        int status;
        QColor colour;
    } cases[] = {
        {"Testing", Cycle::statusTesting, QColor(69, 165, 224)},
        {"Start", Cycle::statusStart, QColor(249, 129, 114)},
        {"Passed", Cycle::statusPassed, QColor(143, 226, 149)},
        {"Failed", Cycle::statusFailed, QColor(249, 129, 114)},
        {"NotAvailable", Cycle::statusNotAvailable, QColor(69, 165, 224)},
        {"Complete", Cycle::statusComplete, QColor(69, 165, 224)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        screen->SetStatusForButton(button, c.word);
        EXPECT_EQ(screen->startButtonStatus(), c.status);
        EXPECT_EQ(button->property("startButtonStatus").toInt(), c.status);
        // Matches the style sheet's text form. The Testing row gives "rgb(69, 165, 224)".
        const QString rgb = QString("rgb(%1, %2, %3)").arg(c.colour.red()).arg(c.colour.green()).arg(c.colour.blue());
        EXPECT_TRUE(button->styleSheet().contains(rgb)) << button->styleSheet().toStdString();
    }
    const QString before = button->styleSheet();
    const QString title = button->text();
    screen->SetStatusForButton(button, "Done");
    // Still the status of the last known word, "Complete".
    EXPECT_EQ(screen->startButtonStatus(), Cycle::statusComplete);
    EXPECT_EQ(button->styleSheet(), before);
    EXPECT_EQ(button->text(), title);

    // After a stop the button reads the row's mark, not available included.
    for (const auto &[mark, status] : {std::pair{-2, Cycle::statusNotAvailable}, std::pair{0, Cycle::statusFailed},
                                       std::pair{1, Cycle::statusPassed}, std::pair{-1, Cycle::statusStart}}) {
        // rows[2] is LeftClick's mark. updateStartButton reads it: -2 gives not available, 0
        // failed, 1 passed and -1 Start.
        QList<int> rows = delegate.checkKeys();
        rows[2] = mark;
        delegate.setCheckKeys(rows);
        screen->updateStartButton();
        EXPECT_EQ(screen->startButtonStatus(), status) << mark;
    }
}

// A screen that picks its own next row and its own status after a stop, and leaves the
// side list's selection alone when it appears.
class OwnRowsScreen : public ExamScreenFrame
{
public:
    // SelectOwnRow::never keeps the screen from selecting its row when it appears. The two
    // overrides let a test pick where the hand-over goes and the status shown after a stop.
    OwnRowsScreen() : ExamScreenFrame("LeftClick", "Left click") { cycleOptions().selectsOwnRow = Cycle::SelectOwnRow::never; }
    std::optional<int> next;
    int stopped = Cycle::statusComplete;
    // nullopt: there is no next row, so a verdict moves nothing.
    std::optional<int> nextExamRow() const override { return next; }
    // Replaces the status read from the row's mark after a stop.
    int stoppedStatus() const override { return stopped; }
};

TEST_F(ScreenPattern, ScreensMayChooseTheirNextRowTheirStoppedStatusAndNoSelection)
{
    auto own = std::make_unique<OwnRowsScreen>();
    OwnRowsScreen *s = own.get();
    // The fixture now owns the screen; s stays usable while screen holds it.
    screen = std::move(own);
    int selectionPosts = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, "SelectedRowUpdated",
                                                    [&](const QVariantMap &) { ++selectionPosts; });
    delegate.setSelectedRow(0);
    show();
    EXPECT_EQ(row(), 0) << "the selection stays where it was";
    EXPECT_EQ(selectionPosts, 0);

    // Shown and the auto run turned on, so the test starts without Start being pressed.
    AutoRunControl::AutoRun()->setRunning(true);
    ASSERT_TRUE(s->isTesting());
    s->next = std::nullopt; // nowhere to go: no move
    s->FailButtonPressed();
    // The stopped status comes from stoppedStatus(), Complete, not from the failure.
    EXPECT_EQ(s->startButtonStatus(), Cycle::statusComplete);
    turnEventLoop();
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(selectionPosts, 0);

    // The hand-over goes to whatever nextExamRow returns, here 6.
    s->next = 6;
    s->startButtonPressed();
    s->FailButtonPressed();
    turnEventLoop();
    EXPECT_EQ(row(), 6);
    // The next-exam swipe is queued, so setting 0 before the loop turns is overwritten by the move
    // to 6.
    platform::sim::trackpadSwipe(-600); // the next-exam swipe goes there too
    delegate.setSelectedRow(0);
    turnEventLoop();
    EXPECT_EQ(row(), 6);
    AutoRunControl::AutoRun()->setRunning(false);
}

// "LeftClick" is not among the keys, so the screen has no row (-1). It still records its mark, but
// neither a verdict under the auto run nor a swipe moves the selection. With no row to read, Start
// is shown.
TEST_F(ScreenPattern, AScreenOutsideTheRunRecordsButNeverMoves)
{
    delegate.setAllKeys({"Keyboard", "separator", "RightClick"});
    screen = std::make_unique<ExamScreenFrame>("LeftClick", "Left click");
    ASSERT_EQ(screen->checkKeyIndex(), -1);
    AutoRunControl::AutoRun()->setRunning(true);
    show();
    EXPECT_EQ(row(), -1);
    ASSERT_TRUE(screen->isTesting());
    screen->DoneButtonPressed();
    turnEventLoop();
    EXPECT_EQ(marks.last(), "LeftClick:1");
    EXPECT_EQ(row(), -1);
    EXPECT_EQ(screen->startButtonStatus(), Cycle::statusStart) << "no row, no mark to show";
    platform::sim::trackpadSwipe(-600);
    turnEventLoop();
    EXPECT_EQ(row(), -1);
}

// From 10.14 the dark appearance paints the count white at 0.62 alpha. The light appearance, and
// 10.13 in any appearance, use the red tint at 0.6. The colours are compared as the #AARRGGBB text
// of QColor::HexArgb.
TEST_F(ScreenPattern, CountDownColourFollowsTheAppearanceFromTenFourteen)
{
    struct Case
    {
        int minor;
        bool dark;
        QColor colour;
    };
    const Case cases[] = {
        {14, true, QColor::fromRgbF(1, 1, 1, 0.62f)},
        {14, false, QColor::fromRgbF(1, 0.23f, 0.19f, 0.6f)},
        {13, true, QColor::fromRgbF(1, 0.23f, 0.19f, 0.6f)},
    };
    for (const Case &c : cases) {
        platform::sim::setOsVersion(10, c.minor, 0);
        platform::sim::setDarkAppearance(c.dark);
        // A fresh screen each case, since the colour is chosen when the view appears.
        ExamScreenFrame fresh("LeftClick", "Left click");
        fresh.viewWillAppear();
        EXPECT_TRUE(fresh.outlets().countDownLabel->styleSheet().contains(c.colour.name(QColor::HexArgb)))
            << c.minor << c.dark << fresh.outlets().countDownLabel->styleSheet().toStdString();
        fresh.viewWillDisappear();
    }
    // Restores the simulated system version and appearance for later tests.
    platform::sim::reset();
}

// Each way a screen departs from the cycle, one row each, on the reference screen. Every row gets
// a fresh screen on the row "LeftClick" (2) of five, shown, idle, auto run off.
TEST_F(ScreenPattern, DeparturesAsOptionsInOneTable)
{
    // Points at the current case's screen; set in the loop below before each run.
    ReferenceScreen *ref = nullptr;
    // Writes the mark of LeftClick's row 2 in the check keys.
    auto setMark = [this](int mark) {
        QList<int> rows = delegate.checkKeys();
        rows[2] = mark;
        delegate.setCheckKeys(rows);
    };
    struct Case
    {
        const char *name;
        std::function<void(Cycle::CycleOptions &)> configure;
        std::function<void()> run;
    };
    const auto standard = [](Cycle::CycleOptions &) {};
    const Case cases[] = {
        {"the time-out comes on the 16th tick", standard,
         [&] {
             ref->startButtonPressed();
             ticks(15);
             EXPECT_TRUE(ref->isTesting());
             ticks(1);
             EXPECT_FALSE(ref->isTesting());
             EXPECT_EQ(marks.last(), "LeftClick:0");
         }},
        {"typing resets the count to 15", standard,
         [&] {
             ref->startButtonPressed();
             for (int i = 0; i < 4; ++i) {
                 // Four rounds of ten ticks, each ended by a key that resets to 15: forty ticks,
                 // far past the sixteen of a time-out.
                 ticks(10);
                 platform::sim::injectKeyDown(0, "a");
                 EXPECT_EQ(ref->currentCountDownTime(), 15);
             }
             EXPECT_TRUE(ref->isTesting()) << "40 seconds of typing and no time-out";
         }},
        {"Done without auto run records and stays", standard,
         [&] {
             ref->startButtonPressed();
             ref->DoneButtonPressed();
             turnEventLoop();
             EXPECT_EQ(marks.last(), "LeftClick:1");
             EXPECT_EQ(row(), 2);
             EXPECT_EQ(ref->startButtonStatus(), Cycle::statusPassed);
         }},
        {"Fail under auto run moves two rows once the event loop turns", standard,
         [&] {
             AutoRunControl::AutoRun()->setRunning(true);
             ASSERT_TRUE(ref->isTesting());
             ref->FailButtonPressed();
             EXPECT_EQ(row(), 2);
             turnEventLoop();
             EXPECT_EQ(row(), 4);
         }},
        {"a second press before a result shows Start, the mark not tested", standard,
         [&] {
             // Row 2 starts failed. The first press marks it -1 and the second stops, so exactly
             // one mark is recorded and the result reads -1.
             setMark(0);
             ref->startButtonPressed();
             ref->startButtonPressed();
             EXPECT_FALSE(ref->isTesting());
             EXPECT_EQ(ref->startButtonStatus(), Cycle::statusStart);
             EXPECT_EQ(ref->examResult(), -1);
             EXPECT_EQ(marks, QStringList{"LeftClick:-1"});
         }},
        {"a swipe of 500 either way does nothing, 501 moves", standard,
         [&] {
             for (double sum : {-500.0, 500.0}) {
                 platform::sim::trackpadSwipe(sum);
                 turnEventLoop();
             }
             EXPECT_EQ(row(), 2);
             EXPECT_EQ(tabPosts, 0);
             // -501 is the next exam, 2 to 4 after the loop turns. From 2 again, 501 goes back by
             // its page: the tab post comes at once, without the loop turning.
             platform::sim::trackpadSwipe(-501);
             turnEventLoop();
             EXPECT_EQ(row(), 4);
             delegate.setSelectedRow(2);
             platform::sim::trackpadSwipe(501);
             EXPECT_EQ(tabPosts, 1);
             EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(0));
         }},
        {"previous from the first exam is ignored", standard,
         [&] {
             // Replaces the screen with one on the first exam, row 0. Going back from it would be
             // row -2, two rows back. ref is not used after this.
             screen = std::make_unique<ReferenceScreen>("Keyboard", "Keyboard");
             show();
             platform::sim::trackpadSwipe(501);
             turnEventLoop();
             EXPECT_EQ(delegate.TabNumber(), -1) << "row -2 has no page; the page host ignores -1";
             EXPECT_EQ(row(), 0);
         }},
        {"previous by the selection, queued", [](auto &o) { o.swipePreviousBy = Cycle::MoveBy::nextQueued; },
         [&] {
             platform::sim::trackpadSwipe(501);
             EXPECT_EQ(row(), 2);
             turnEventLoop();
             EXPECT_EQ(row(), 0);
             EXPECT_EQ(tabPosts, 0);
         }},
        {"both swipes by the selection at once, only the move on logged",
         [](auto &o) {
             // nextNow moves the selection during the swipe itself. Only the next swipe logs the
             // "before Keyindex" line, with the row it left.
             o.swipeNextBy = Cycle::MoveBy::nextNow;
             o.swipePreviousBy = Cycle::MoveBy::nextNow;
         },
         [&] {
             drainLoggedRecords();
             platform::sim::trackpadSwipe(-501);
             EXPECT_EQ(row(), 4) << "the next exam without the event loop turning";
             EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "before Keyindex :2:", 0));
             delegate.setSelectedRow(2);
             platform::sim::trackpadSwipe(501);
             EXPECT_EQ(row(), 0);
             EXPECT_FALSE(hasLoggedRecord(drainLoggedRecords(), "before Keyindex", 0));
             EXPECT_EQ(tabPosts, 0);
         }},
        {"leaving ends an open sheet with the stop response, drops the observer and the key monitor", standard,
         [&] {
             int response = 0;
             // A sheet with one OK button. Leaving must end it with sheetEndedByScreen, detach it,
             // stop watching the auto run and drop the one key monitor. After that, a starting
             // auto run does not start the hidden screen.
             ref->presentSheet(Cycle::makeSheet("sheet", "", {"OK"}), [&](int r) { response = r; });
             ASSERT_TRUE(ref->isObservingAutoRun());
             ASSERT_EQ(platform::sim::monitorCount(platform::EventMasks::keys), 1);
             ref->viewWillDisappear();
             EXPECT_EQ(response, Cycle::sheetEndedByScreen);
             EXPECT_EQ(ref->attachedSheet(), nullptr);
             EXPECT_FALSE(ref->isObservingAutoRun());
             EXPECT_EQ(platform::sim::monitorCount(platform::EventMasks::keys), 0);
             AutoRunControl::AutoRun()->setRunning(true);
             EXPECT_FALSE(ref->isTesting()) << "a hidden screen does not start";
         }},
        {"Done records once when asked to", [](auto &o) { o.recordsPassOnce = true; },
         [&] {
             ref->startButtonPressed();
             setMark(1);
             marks.clear();
             ref->DoneButtonPressed();
             EXPECT_TRUE(marks.isEmpty());
         }},
        {"the auto run starting can do something else than Start", standard,
         [&] {
             int started = 0;
             // The hook replaces the frame's start: it runs once when the auto run starts, and the
             // test does not start.
             ref->onAutoRunStarted = [&] { ++started; };
             AutoRunControl::AutoRun()->setRunning(true);
             EXPECT_EQ(started, 1);
             EXPECT_FALSE(ref->isTesting());
         }},
        {"a paused count keeps its value and never times out", standard,
         [&] {
             ref->startButtonPressed();
             ticks(4);
             // Paused at 11, fifteen less four ticks. Sixty more ticks change nothing, and only
             // Start's mark is recorded.
             ref->pauseCountDownTimer();
             ticks(60);
             EXPECT_TRUE(ref->isTesting());
             EXPECT_EQ(label(), "11");
             EXPECT_EQ(marks, QStringList{"LeftClick:-1"});
         }},
        {"own cancel line", [](auto &o) { o.canceledLog = "Screen Canceled"; },
         [&] {
             drainLoggedRecords();
             ref->testCanceled();
             EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "Screen Canceled", 1));
         }},
        {"the row selected when the screen has appeared", [](auto &o) { o.selectsOwnRow = Cycle::SelectOwnRow::onDidAppear; },
         [&] {
             ref->viewWillDisappear();
             delegate.setSelectedRow(0);
             ref->viewWillAppear();
             EXPECT_EQ(row(), 0);
             ref->viewDidAppear();
             EXPECT_EQ(row(), 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same marks, tab number, tab post count and a fresh screen,
        // whatever the case before changed.
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setTabNumber(std::nullopt);
        marks.clear();
        tabPosts = 0;
        auto fresh = std::make_unique<ReferenceScreen>("LeftClick", "Left click");
        ref = fresh.get();
        // Options are set before show(), since several take effect when the screen appears.
        c.configure(ref->cycleOptions());
        screen = std::move(fresh);
        show();
        c.run();
        // Turns the auto run off after each case. The screen is told it disappears only if the
        // case left it shown.
        AutoRunControl::AutoRun()->setRunning(false);
        if (screen->isShown())
            screen->viewWillDisappear();
        screen.reset();
    }
}

} // namespace

namespace {

// A screen whose test is the operator's input: it locks the side list and offers Next.
class LockingScreen : public ExamScreenFrame
{
public:
    // takesOperatorInputWhileTesting makes a test lock the side list, show Next and the lock hint,
    // and hide Pass.
    LockingScreen() : ExamScreenFrame("LeftClick", "Left click") { takesOperatorInputWhileTesting(); }
};

// While testing the panel is locked (1). Next posts the page of row 4 without a verdict, so
// Start's -1 stays the only mark. A failure with the auto run off does not move, but it unlocks
// the list and hides Next. So does leaving a running test, and showing the screen again keeps Next
// hidden.
TEST_F(ScreenPattern, NextWhileLockedMovesByPageWithoutAVerdict)
{
    screen = std::make_unique<LockingScreen>();
    show();
    EXPECT_FALSE(screen->nextButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->lockHintLabel()->isVisibleTo(screen.get()));
    screen->startButtonPressed();
    EXPECT_EQ(delegate.LockPanel(), 1);
    EXPECT_TRUE(screen->nextButton()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->lockHintLabel()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->passButton()->isVisibleTo(screen.get())) << "the input decides";
    screen->nextButton()->click();
    EXPECT_EQ(tabPosts, 1) << "the next page, even with no auto run";
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(4));
    EXPECT_EQ(marks, QStringList{"LeftClick:-1"});
    // Every end of the test hides them again and releases the list.
    screen->FailButtonPressed();
    EXPECT_EQ(tabPosts, 1) << "a failure moves only during an auto run";
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_FALSE(screen->nextButton()->isVisibleTo(screen.get()));
    screen->startButtonPressed();
    screen->viewWillDisappear();
    EXPECT_EQ(delegate.LockPanel(), 0);
    show();
    EXPECT_FALSE(screen->nextButton()->isVisibleTo(screen.get()));
}

// With IdleVerdictButtons::active the verdict buttons show while idle and a Fail click records 0.
// With hidden they are hidden and the click records nothing. During a test Pass shows in both
// modes, and after it records 1 it shows again only in the active mode.
TEST_F(ScreenPattern, VerdictButtonsShowWhileTestingOrAlwaysWhenTheScreenSays)
{
    for (bool whileIdle : {false, true}) {
        SCOPED_TRACE(whileIdle);
        marks.clear();
        screen = std::make_unique<ExamScreenFrame>("LeftClick", "Left click");
        screen->cycleOptions().idleVerdictButtons =
            whileIdle ? Cycle::IdleVerdictButtons::active : Cycle::IdleVerdictButtons::hidden;
        // A real show, so isVisible reflects the widget's state, not just isVisibleTo.
        screen->show();
        show();
        EXPECT_EQ(screen->passButton()->isVisible(), whileIdle);
        screen->failButton()->click();
        EXPECT_EQ(marks, whileIdle ? QStringList{"LeftClick:0"} : QStringList{});
        screen->startButton()->click();
        EXPECT_TRUE(screen->passButton()->isVisible());
        screen->passButton()->click();
        EXPECT_EQ(marks.last(), "LeftClick:1");
        EXPECT_EQ(screen->passButton()->isVisible(), whileIdle);
        screen->viewWillDisappear();
    }
}

} // namespace

// Runs without the fixture, with its own shared delegate and the single key "LeftClick". An empty
// appearLog gives the default line with the key name. logsAppear off logs no appear line at all,
// even with appearLog set.
TEST(ScreenPatternLog, TheAppearLineFollowsTheOptions)
{
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    delegate.setAllKeys({"LeftClick"});
    delegate.setCheckKeys({-1});
    const struct
    {
        bool logs;
        QString appearLog;
        QString expected; // empty: no appear line
    } cases[] = {
        {true, {}, "Test view did appear: LeftClick"},
        {true, "Left Click View Did Appear", "Left Click View Did Appear"},
        {false, "Left Click View Did Appear", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ExamScreenFrame screen("LeftClick", "Left click");
        screen.cycleOptions().logsAppear = c.logs;
        screen.cycleOptions().appearLog = c.appearLog;
        drainLoggedRecords();
        screen.viewWillAppear();
        screen.viewDidAppear();
        const QList<LoggedRecord> records = drainLoggedRecords();
        const bool anyAppear = std::any_of(records.begin(), records.end(), [](const LoggedRecord &r) {
            // "ppear" matches both "appear" and "Appear", so any appear line in either case
            // counts.
            return r.message.contains(QStringLiteral("ppear"));
        });
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(anyAppear);
        } else {
            EXPECT_TRUE(hasLoggedRecord(records, c.expected, 1));
        }
        screen.viewWillDisappear();
    }
    // Clears the shared pointer before the local delegate is destroyed.
    AppDelegate::setShared(nullptr);
}
