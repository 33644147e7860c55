#pragma once
// The base test screen, and the cycle every test screen shares. A screen knows its exam and its
// side-list row, shows the exam's name, a Start button whose colour and title tell the state of
// the exam, and a countdown; Start (or an auto run) begins its test, the countdown's time-out ends
// it, its verdict goes through the result recorder, and the run is handed over to the exam two
// rows on; a two-finger horizontal swipe moves to the next or previous exam.
//
// How a screen builds on it: derive from TestViewController (the run shell's own screens) or
// ExamScreenFrame (the guided test screens, which set the common cycle's options), let the page
// factory give it its key (viewControllerWithExamKey) or call setExamKey, put your widgets into
// contentLayout(), and state where the screen departs in cycleOptions() (in the constructor) and
// in the few virtual members below:
//   initializeObjects  once, before the first appearance (call the base first)
//   resetObjects       at the end of every viewWillAppear
//   prepareForTest     once per appearance
//   startTesting / stopTesting   the screen's start and stop steps (call the base)
//   countDownTime / restingCountDownTime   the countdown's length at Start and after a stop
//   timeOut            what the countdown's expiry does (default FailButtonPressed)
//   autoRunStarted     what the auto run starting does to a shown screen (default Start)
//   stoppedStatus      the Start button's status once a test stops (default: the row's mark)
//   nextExamRow        the row a hand-over and the next-exam swipe go to (default: two on)
//   autoRunStopped     what the auto run stopping does to a shown screen (default nothing)
//   touchesBeganWithEvent / touchesMovedWithEvent / touchesEndedWithEvent / scrollWheel
//                      trackpad touches and scrolling while shown (default: the swipe)
// Report with DoneButtonPressed, FailButtonPressed or NotAvailableButtonPressed (testPassed,
// testFailed, testNotAvailable and testCanceled are the run shell's names for the same roads).
// The Pass and Fail buttons (shown while testing) call them; a screen that decides its verdict
// itself hides them with setUsesVerdictButtons(false).
#include "app/launch_sequence_alerts.h"
#include "platform/event_monitor.h"
#include "shell/page_view_controller.h"
#include "shell/screen_outlets.h"

#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class ClickGuard;
class ExamItem;
class QPushButton;
class SeamTimer;

class TestViewController : public PageViewController
{
    Q_OBJECT
public:
    enum StartButtonStatus { statusStart = 0, statusTesting = 1, statusPassed = 2, statusFailed = 3,
                             statusNotAvailable = 4, statusComplete = 5 };
    // The answer a sheet gets when the screen ends it (the test stopped) or it was closed otherwise.
    static constexpr int sheetEndedByScreen = -1000;

    // ---- Where a screen departs from the common cycle ----
    // When a verdict hands the run over to another exam. The mark is the row's after recording.
    enum class MoveWhen {
        never,
        running,                        // while an auto run goes on
        runningAndPassed,               // ... and the mark is 1
        runningAndPassedOrNotAvailable, // ... and the mark is 1 or -2
        runningAndMarked,               // ... and the mark is no longer -1
        always,                         // whether or not an auto run goes on
    };
    // How a move to another row goes (a hand-over, a swipe): the side list's selection, now or
    // queued on the main thread (after the current handler and its upload); or the page of that
    // row at once.
    enum class MoveBy { nextNow, nextQueued, tabMove };
    struct HandOver
    {
        MoveWhen when = MoveWhen::running;
        MoveBy by = MoveBy::nextNow;
    };
    enum class Swipe { none, nextOnly, previousOnly, both };
    // The Pass and Fail buttons while no test runs: hidden, shown but disabled, or shown and
    // answering.
    enum class IdleVerdictButtons { hidden, disabled, active };
    // When an appearance selects the screen's row in the side list (and posts
    // "SelectedRowUpdated"): never (the selection stays with whoever showed the page), before the
    // screen appears (viewWillAppear) or once it has appeared (viewDidAppear).
    enum class SelectOwnRow { never, onWillAppear, onDidAppear };

    struct CycleOptions
    {
        // The countdown label's colour follows the appearance (white on dark from macOS 10.14,
        // red otherwise); false leaves the label's own colour.
        bool countDownColour = true;
        // The local monitor installed while the screen is shown (0: none), and whether it sets
        // the countdown back to its full length (else it only lets events pass).
        platform::EventMask keyMonitorMask = 0;
        bool keyMonitorRestartsCount = true;
        // The auto run is observed from each appearance on (else only from startObservingAutoRun).
        bool observesAutoRunOnAppear = false;
        // A stop ends the sheet attached to the screen (leaving the page always does).
        bool stopEndsSheet = true;
        // Done records the pass only when the row is not passed already.
        bool recordsPassOnce = false;
        // Start marks the row not tested only when its mark is not -1 already.
        bool startRecordsNotTestedOnce = false;
        // Start starts the countdown (else the screen starts it itself, with startCountDownTimer).
        bool startStartsCountDown = true;
        // While the Pass and Fail buttons are shown, the Start button is hidden.
        bool startHiddenWhileTesting = false;
        // Pass and Fail (when the screen uses them) while no test runs.
        IdleVerdictButtons idleVerdictButtons = IdleVerdictButtons::hidden;
        HandOver done;
        HandOver fail;
        HandOver notAvailable;
        HandOver canceled;
        // After the time-out's action, a further hand-over (for screens whose Fail does not move).
        HandOver afterTimeOut{MoveWhen::never, MoveBy::nextQueued};
        Swipe swipe = Swipe::both;
        // How the swipes move to the next exam (two rows on) and the previous one (two rows back).
        MoveBy swipeNextBy = MoveBy::nextNow;
        MoveBy swipePreviousBy = MoveBy::nextNow;
        // Log lines (level 1); empty: "Test passed: <key>" and the like.
        QString appearLog, doneLog, failLog, notAvailableLog;
        // The cancel line (level 1); empty: "Test canceled: <key>".
        QString canceledLog;
        // When an appearance selects the screen's row in the side list.
        SelectOwnRow selectsOwnRow = SelectOwnRow::onWillAppear;
        // viewDidAppear logs the appear line (appearLog, or "Test view did appear: <key>").
        bool logsAppear = true;
    };
    CycleOptions &cycleOptions() { return m_options; }
    const CycleOptions &cycleOptions() const { return m_options; }

    explicit TestViewController(QWidget *parent = nullptr);
    ~TestViewController() override;

    // ---- The key-to-screen table and the page factory ----
    struct ScreenTableEntry
    {
        QString examKey;
        QString className;
    };
    // Exam key -> screen class name, in the table's order (also the page host's).
    static const QList<ScreenTableEntry> &examKeyToClassName();
    // The class name of a key, a null text when the key has no screen.
    static QString classNameOfExamKey(const QString &examKey);
    // A new screen for an exam key (a TestViewController also gets the key), null when none.
    static QWidget *viewControllerWithExamKey(const QString &examKey, QWidget *parent = nullptr);

    // ---- The exam ----
    virtual void setExamKey(const QString &key);
    qint64 examID() const;
    QString examKey() const;
    QString examName() const;
    // The mark of the screen's row in checkKeys (-1 when it has none).
    int examResult() const;
    int checkKeyIndex() const { return m_checkKeyIndex; }
    bool isTestPassed() const;
    bool isTestFailed() const;
    bool isTestFinished() const;
    bool isTesting() const { return m_testing; }

    // The status shown for a recorded mark while no test runs.
    static int statusOfMark(int mark);

    // Where verdicts go: the side list's result recorder unless a test sets another.
    using ResultRecorder = std::function<void(const QString &examKey, int mark)>;
    static void setResultRecorder(ResultRecorder recorder);

    // ---- Appearance (the page host calls these) ----
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool isShown() const { return m_touchMonitor != 0; }

    // ---- Hooks ----
    virtual void initializeObjects();
    virtual void resetObjects();
    virtual void prepareForTest();
    void startObservingAutoRun();
    bool isObservingAutoRun() const { return bool(m_autoRunObservation); }
    // What the auto run starting (or running when the observation begins) does to a shown
    // screen (default: Start, unless a test already runs).
    virtual void autoRunStarted();
    virtual void autoRunStopped();

    // ---- Start, stop, verdicts, moving on ----
    // Start toggles: a running test stops, otherwise the row is marked not tested and a test begins.
    virtual void startButtonPressed();
    void StartButtonPressed() { startButtonPressed(); }
    virtual void startTesting();
    virtual void stopTesting();
    virtual void DoneButtonPressed();
    virtual void FailButtonPressed();
    virtual void NotAvailableButtonPressed();
    void testPassed() { DoneButtonPressed(); }
    void testFailed() { FailButtonPressed(); }
    void testNotAvailable() { NotAvailableButtonPressed(); }
    void testCanceled();
    // After a verdict is recorded and the test stopped, before the hand-over (a test log goes
    // out here).
    virtual void testFinished();
    // Hands the run over as `handOver` says, judged by the row's mark now.
    void handOver(const HandOver &handOver);
    void gotoNextTest();
    void gotoPreviousTest();

    // ---- The Start button ----
    // Shows a status word ("Start", "Testing", "Passed", "Failed", "NotAvailable", "Complete") on
    // `button`, logged; any other word leaves the button as it is.
    void SetStatusForButton(QPushButton *button, const QString &status);
    void setStartButtonStatus(int status);
    // Shows "Testing" while a test runs, else stoppedStatus(); every verdict ends with it.
    void updateStartButton();
    // The status of a stopped test: the look of the row's mark, so that a recorded exam never
    // reads as one never run.
    virtual int stoppedStatus() const;
    int startButtonStatus() const { return m_startButtonStatus; }

    // ---- Countdown ----
    // The count at Start (the shared start second unless the screen has its own).
    virtual int countDownTime() const;
    // The count a stop and the time-out return to.
    virtual int restingCountDownTime() const { return countDownTime(); }
    int currentCountDownTime() const { return m_currentCountDownTime; }
    void setCurrentCountDownTime(int seconds) { m_currentCountDownTime = seconds; }
    void resetCountDownTime();
    void restartCountDownTime();
    void startCountDownTimer();
    void stopCountDownTimer();
    // Stops the ticks and keeps the count where it is: no time-out comes until a restart.
    void pauseCountDownTimer();
    void startAutoRun() { startCountDownTimer(); }
    void stopAutoRun() { stopCountDownTimer(); }
    // One tick: counts down, and on the tick after 0 ends the test by timeOut().
    virtual void timerFired();
    void countDownTimerTicker() { timerFired(); }
    virtual void timeOut();
    void updateCountDownLabel();

    // ---- Trackpad touches and scrolling, while the screen is shown ----
    virtual void touchesBeganWithEvent(const platform::Event &event);
    virtual void touchesMovedWithEvent(const platform::Event &event);
    virtual void touchesEndedWithEvent(const platform::Event &event);
    virtual void scrollWheel(const platform::Event &event);
    // The swipe's parts, by the horizontal scroll sum.
    void scrollWheel(double deltaX);
    void touchesBegan();
    void touchesEnded();
    double scrollSum() const { return m_scrollX; }

    // ---- Sheets: an alert attached to the screen that holds its window, ended when the test stops ----
    static QMessageBox *makeSheet(const QString &message, const QString &informativeText,
                                  const QStringList &buttonTitles);
    // Shows the sheet; `completion` gets 1000 + the button's index, or sheetEndedByScreen.
    // `letsThrough` names the clicks the sheet leaves to the window (openSheet). Once the program
    // is ending nothing is shown and `completion` is never called.
    void presentSheet(QMessageBox *sheet, std::function<void(int response)> completion,
                      LaunchAlerts::InputFilter letsThrough = {});
    void endAttachedSheet();
    QMessageBox *attachedSheet() const { return m_sheet; }

    // ---- Widgets ----
    const ScreenOutlets &outlets() const { return m_outlets; }
    QVBoxLayout *contentLayout() const { return m_outlets.contentLayout; }
    QPushButton *startButton() const { return m_outlets.startButton; }
    QPushButton *passButton() const { return m_passButton; }
    QPushButton *failButton() const { return m_failButton; }

protected:
    // How a verdict is recorded: the screen's exam through the recorder. A screen that stands for
    // several exams records each of them (recordMarkFor) and names its last row, from which the
    // hand-over counts two rows on.
    virtual void recordMark(int mark);
    void recordMarkFor(const QString &key, int mark);
    virtual int lastRowIndex() const { return m_checkKeyIndex; }
    // The row the run is handed over to: two rows after lastRowIndex(), past the separator;
    // nothing when there is none to go to.
    virtual std::optional<int> nextExamRow() const;
    // Records `mark`, stops the test and hands over.
    void finishTest(int mark, const HandOver &handOver, const QString &logLine);

    void setUsesVerdictButtons(bool uses);
    void loadViewIfNeeded();
    // Shows the page of `row` at once (TabNumber, then "tabUpdated").
    void moveToTabOfRow(int row);

private:
    void selectOwnRow();
    void armClickGuard();
    // Moves to `row` as `by` says; a logged move brackets the selection with the row it leaves.
    void moveTo(int row, MoveBy by, bool logged);
    void moveSelection(int row, bool queued, bool logged);
    void showVerdictButtons(bool visible);
    void dispatchTouches(const platform::Event &event);
    void removeMonitors();

    CycleOptions m_options;
    ScreenOutlets m_outlets;
    QPushButton *m_passButton = nullptr;
    QPushButton *m_failButton = nullptr;
    // Holds pointer presses on Start, Pass and Fail just after the screen appeared or they changed.
    ClickGuard *m_clickGuard = nullptr;
    const ExamItem *m_examItem = nullptr;
    int m_checkKeyIndex = -1;
    int m_currentCountDownTime = 0;
    int m_startButtonStatus = statusStart;
    SeamTimer *m_countDownTimer = nullptr;
    bool m_testing = false;
    bool m_isDidAppear = false;
    bool m_loaded = false;
    bool m_usesVerdictButtons = true;
    double m_scrollX = 0.0;
    platform::MonitorToken m_keyMonitor = 0;
    platform::MonitorToken m_touchMonitor = 0;
    QMetaObject::Connection m_autoRunObservation;
    QPointer<QMessageBox> m_sheet;
    std::function<void(int)> m_sheetCompletion;
};
