/*
 * Runs one exam's test screen: it loads its widgets once, watches keys, touches and scrolling
 * while shown, and runs a test from Start through an operator verdict, a cancel or a count-down
 * time-out. Every verdict goes through finishTest, which logs, hands the mark to the replaceable
 * result recorder (by default the side list's recorder), stops the count-down and the testing
 * state, and then may move the selection to another exam row. The screen's per-exam behaviour
 * comes from m_options, read at each step rather than stored elsewhere. Sheets shown on the screen
 * answer their completion at most once, whether a button, Escape or the screen itself ends them.
 * viewWillAppear, viewDidAppear and viewWillDisappear are expected in that order for each showing.
 */
#include "shell/test_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/click_guard.h"
#include "shell/exam_run_rules.h"
#include "shell/shell_style.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "platform/host.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>

namespace {

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe, so the lock exists before any recorder call.
QMutex &recorderLock()
{
    static QMutex lock;
    return lock;
}

// The side list's recorder: the one road of every result.
void recordThroughSideList(const QString &examKey, int mark)
{
    // Any mark that is not pass, fail or not-available, including unknown values, is recorded as
    // not tested.
    switch (mark) {
    case ExamRunRules::markPassed: TableViewController::checkbox(examKey); break;
    case ExamRunRules::markFailed: TableViewController::failbox(examKey); break;
    case ExamRunRules::markNotAvailable: TableViewController::NotAvailableBox(examKey); break;
    default: TableViewController::NotTestedBox(examKey); break;
    }
}

// Holds the recorder in use for every screen; it starts as the side list's recorder and is read
// and written only under recorderLock.
TestViewController::ResultRecorder &resultRecorder()
{
    static TestViewController::ResultRecorder recorder = recordThroughSideList;
    return recorder;
}

// Indexed by the start button status code; setStartButtonStatus range-checks the code before
// indexing.
constexpr const char *kStatusWords[] = {"Start", "Testing", "Passed", "Failed", "NotAvailable", "Complete"};

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

} // namespace

int TestViewController::statusOfMark(int mark) { return ExamRunRules::startButtonStatusForMark(mark); }

void TestViewController::setResultRecorder(ResultRecorder recorder)
{
    QMutexLocker lock(&recorderLock());
    // An empty recorder puts the side list's recorder back, so the stored recorder is never empty
    // when recordMarkFor calls it.
    resultRecorder() = recorder ? std::move(recorder) : ResultRecorder(recordThroughSideList);
}

TestViewController::TestViewController(QWidget *parent)
    : PageViewController(parent), m_outlets(buildScreenOutlets(this, QString()))
{
    // Pass and Fail, for the operator's verdict while a test runs.
    auto *verdicts = new QHBoxLayout;
    verdicts->addStretch(1);
    m_passButton = new QPushButton(CustomUtil::localizedString(QStringLiteral("Pass")), this);
    m_passButton->setObjectName(QStringLiteral("PassButton"));
    m_failButton = new QPushButton(CustomUtil::localizedString(QStringLiteral("Fail")), this);
    m_failButton->setObjectName(QStringLiteral("FailButton"));
    for (QPushButton *button : {m_passButton, m_failButton}) {
        button->setMinimumSize(140, 40);
        button->hide();
        verdicts->addWidget(button);
    }
    verdicts->addStretch(1);
    paintShellButton(m_passButton, m_passButton->text(), ShellColours::green(), 20);
    paintShellButton(m_failButton, m_failButton->text(), ShellColours::salmon(), 20);
    // Clicks are acted on only while testing, or when the screen keeps its verdict buttons active
    // while idle.
    connect(m_passButton, &QPushButton::clicked, this, [this] {
        if (m_testing || m_options.idleVerdictButtons == IdleVerdictButtons::active)
            DoneButtonPressed();
    });
    connect(m_failButton, &QPushButton::clicked, this, [this] {
        if (m_testing || m_options.idleVerdictButtons == IdleVerdictButtons::active)
            FailButtonPressed();
    });
    // The verdict row goes under the outlets only when the page's layout is a box layout;
    // otherwise the buttons stay unplaced.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->addLayout(verdicts);
    // The click guard watches Start, Pass and Fail, and is armed whenever one of them may mean
    // something new to a press.
    m_clickGuard = new ClickGuard(this);
    for (QPushButton *button : {m_outlets.startButton, m_passButton, m_failButton})
        m_clickGuard->guard(button);
}

TestViewController::~TestViewController()
{
    // Both the auto-run observation and the event monitors reach back into this screen, so they go
    // before it does.
    QObject::disconnect(m_autoRunObservation);
    removeMonitors();
}

void TestViewController::setExamKey(const QString &key)
{
    m_examItem = ExamItem::examItemOfKey(key);
    setPageIdentifier(key);
    // The index is the exam's position in the delegate's key list, which is also its row in the
    // mark list that examResult reads; it stays -1 when there is no exam item, no delegate, or the
    // key is not in the list.
    m_checkKeyIndex = -1;
    if (m_examItem)
        if (AppDelegate *delegate = AppDelegate::shared())
            m_checkKeyIndex = int(delegate->allKeys().indexOf(m_examItem->key()));
    // Before loading, the title is set by initializeObjects instead.
    if (m_loaded)
        m_outlets.titleLabel->setText(examName());
}

qint64 TestViewController::examID() const { return m_examItem ? m_examItem->identifier() : 0; }
QString TestViewController::examKey() const { return m_examItem ? m_examItem->key() : QString(); }
QString TestViewController::examName() const { return m_examItem ? m_examItem->name() : QString(); }

int TestViewController::examResult() const
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate)
        return int(ExamItem::resultNotTested);
    // For example, with an index of 2 and marks {1, 0, 3}, the result is 3; an index of -1 or 5
    // gives not tested.
    const QList<int> marks = delegate->checkKeys();
    if (m_checkKeyIndex < 0 || m_checkKeyIndex >= marks.size())
        return int(ExamItem::resultNotTested);
    return marks.at(m_checkKeyIndex);
}

bool TestViewController::isTestPassed() const { return examResult() == ExamItem::resultPassed; }
bool TestViewController::isTestFailed() const { return examResult() == ExamItem::resultFailed; }
bool TestViewController::isTestFinished() const { return examResult() != ExamItem::resultNotTested; }

void TestViewController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before initializeObjects, so a call made while it runs does not load twice.
    m_loaded = true;
    initializeObjects();
}

void TestViewController::initializeObjects()
{
    if (m_options.countDownColour) {
        // The colour is chosen for dark appearance only on systems from 10.14 on.
        const QColor colour = ExamRunRules::countDownLabelColour(platform::osVersionAtLeast(10, 14)
                                                                 && platform::isDarkAppearance());
        m_outlets.countDownLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    }
    m_outlets.titleLabel->setText(examName());
    // UniqueConnection keeps one connection even if the objects are initialised again.
    connect(m_outlets.startButton, &QPushButton::clicked, this, &TestViewController::startButtonPressed,
            Qt::UniqueConnection);
    m_outlets.startButton->show();
    setAttribute(Qt::WA_AcceptTouchEvents);
    resetCountDownTime();
}

void TestViewController::viewWillAppear()
{
    loadViewIfNeeded();
    if (m_options.selectsOwnRow == SelectOwnRow::onWillAppear)
        selectOwnRow();
    // Old monitors go first, so each showing has at most one key and one touch monitor.
    removeMonitors();
    if (m_options.keyMonitorMask != 0)
        m_keyMonitor = platform::addLocalMonitorForEvents(m_options.keyMonitorMask, [this](const platform::Event &e) {
            // The label shows the restored count at the next tick.
            if (m_options.keyMonitorRestartsCount)
                m_currentCountDownTime = countDownTime();
            // Returning the event lets it go on to its usual target as well.
            return std::optional<platform::Event>(e);
        });
    // Touches and scrolling reach the screen while it is shown, as they reach the view under
    // the pointer on the trackpad.
    m_touchMonitor = platform::addLocalMonitorForEvents(platform::EventMasks::touchesAndScroll,
                                                        [this](const platform::Event &e) {
                                                            dispatchTouches(e);
                                                            return std::optional<platform::Event>(e);
                                                        });
    // Each showing begins idle: no scroll total, no test, verdict buttons in their idle state and
    // Start painted as Start.
    m_scrollX = 0.0;
    m_testing = false;
    showVerdictButtons(false);
    SetStatusForButton(m_outlets.startButton, QStringLiteral("Start"));
    armClickGuard();
    resetObjects();
}

void TestViewController::armClickGuard()
{
    for (QPushButton *button : {m_outlets.startButton, m_passButton, m_failButton})
        m_clickGuard->arm(button);
}

void TestViewController::selectOwnRow()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setSelectedRow(m_checkKeyIndex);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
}

void TestViewController::viewDidAppear()
{
    if (m_options.selectsOwnRow == SelectOwnRow::onDidAppear)
        selectOwnRow();
    if (m_options.logsAppear)
        log(m_options.appearLog.isEmpty() ? QStringLiteral("Test view did appear: %1").arg(examKey())
                                          : m_options.appearLog,
            1);
    // The flag makes the auto-run observation and prepareForTest happen once per showing;
    // viewWillDisappear clears it.
    if (!m_isDidAppear) {
        m_isDidAppear = true;
        if (m_options.observesAutoRunOnAppear)
            startObservingAutoRun();
        prepareForTest();
    }
}

void TestViewController::viewWillDisappear()
{
    // A press still held on the screen's buttons ends without a click.
    armClickGuard();
    removeMonitors();
    endAttachedSheet();
    m_isDidAppear = false;
    // Only an observation this screen added is removed.
    QObject::disconnect(m_autoRunObservation);
    // Clearing the handle lets startObservingAutoRun add a new observation on the next showing.
    m_autoRunObservation = {};
    // Leaving the screen stops any running test and resets its count-down.
    stopTesting();
}

void TestViewController::removeMonitors()
{
    platform::removeMonitor(m_keyMonitor);
    platform::removeMonitor(m_touchMonitor);
    m_keyMonitor = 0;
    m_touchMonitor = 0;
}

void TestViewController::startObservingAutoRun()
{
    // An observation already held is kept, so auto-run changes call this screen only once.
    if (m_autoRunObservation)
        return;
    m_autoRunObservation = AutoRunControl::AutoRun()->observeRunning(this, [this](bool running) {
        if (running)
            autoRunStarted();
        else
            autoRunStopped();
    });
}

void TestViewController::autoRunStarted()
{
    // A screen already testing keeps its test: an auto run only starts idle screens.
    if (!m_testing)
        startButtonPressed();
}

void TestViewController::autoRunStopped() {}

void TestViewController::startButtonPressed()
{
    if (m_testing) {
        stopTesting();
        return;
    }
    // Without startRecordsNotTestedOnce, every start records not tested; with it, a start records
    // not tested only when the exam already has another mark, so an untested exam is not recorded
    // again.
    if (!m_options.startRecordsNotTestedOnce || examResult() != ExamItem::resultNotTested)
        recordMark(int(ExamItem::resultNotTested));
    startTesting();
}

void TestViewController::startTesting()
{
    if (m_options.startStartsCountDown)
        startCountDownTimer();
    m_testing = true;
    // m_testing is set before the button is repainted, so updateStartButton paints the Testing
    // status.
    updateStartButton();
    showVerdictButtons(true);
}

void TestViewController::stopTesting()
{
    stopCountDownTimer();
    // Cleared before repainting, so the button shows the stopped status taken from the exam's
    // mark.
    m_testing = false;
    updateStartButton();
    showVerdictButtons(false);
    if (m_options.stopEndsSheet)
        endAttachedSheet();
}

void TestViewController::setUsesVerdictButtons(bool uses)
{
    m_usesVerdictButtons = uses;
    // Re-applies visibility for the current testing state, so the change takes effect at once.
    showVerdictButtons(m_testing);
}

void TestViewController::showVerdictButtons(bool visible)
{
    // Idle, the buttons show when the screen keeps them (answering or not), else they hide.
    const IdleVerdictButtons idle = m_options.idleVerdictButtons;
    // For example, idle (visible false) with the idle setting hidden gives shown false; with
    // active it gives shown and answering; with any other setting the buttons show but are
    // disabled.
    const bool shown = m_usesVerdictButtons && (visible || idle != IdleVerdictButtons::hidden);
    const bool answering = visible || idle == IdleVerdictButtons::active;
    for (QPushButton *button : {m_passButton, m_failButton}) {
        // Pass and Fail that come up answering are new on the screen.
        if (shown && answering && (button->isHidden() || !button->isEnabled()))
            m_clickGuard->arm(button);
        button->setVisible(shown);
        button->setEnabled(answering);
    }
    // With this option Start hides while Pass and Fail are up for a test, and shows otherwise.
    if (m_options.startHiddenWhileTesting)
        m_outlets.startButton->setVisible(!(visible && m_usesVerdictButtons));
}


void TestViewController::recordMark(int mark)
{
    recordMarkFor(examKey(), mark);
}

void TestViewController::recordMarkFor(const QString &key, int mark)
{
    // The recorder is copied under the lock and called outside it, so a recorder that itself calls
    // setResultRecorder does not wait on the non-recursive lock.
    ResultRecorder recorder;
    {
        QMutexLocker lock(&recorderLock());
        recorder = resultRecorder();
    }
    recorder(key, mark);
}

void TestViewController::finishTest(int mark, const HandOver &rule, const QString &logLine)
{
    // With recordsPassOnce, a pass for an exam already marked passed is not recorded again; the
    // rest of the finish still runs.
    const bool skipRecord = mark == ExamRunRules::markPassed && m_options.recordsPassOnce && isTestPassed();
    if (!logLine.isEmpty())
        log(logLine, 1);
    // Recorded before handOver, whose rules read the new mark through examResult.
    if (!skipRecord)
        recordMark(mark);
    stopCountDownTimer();
    // A verdict that comes while no test runs (a screen that decides without the testing state,
    // a late answer) still shows on the button.
    if (m_testing)
        stopTesting();
    else
        updateStartButton();
    // The subclass hook runs after the testing state has ended and before any move to another row.
    testFinished();
    handOver(rule);
}

void TestViewController::testFinished() {}

void TestViewController::DoneButtonPressed()
{
    finishTest(ExamRunRules::markPassed, m_options.done,
               m_options.doneLog.isEmpty() ? QStringLiteral("Test passed: %1").arg(examKey()) : m_options.doneLog);
}

void TestViewController::FailButtonPressed()
{
    finishTest(ExamRunRules::markFailed, m_options.fail,
               m_options.failLog.isEmpty() ? QStringLiteral("Test failed: %1").arg(examKey()) : m_options.failLog);
}

void TestViewController::NotAvailableButtonPressed()
{
    finishTest(ExamRunRules::markNotAvailable, m_options.notAvailable,
               m_options.notAvailableLog.isEmpty() ? QStringLiteral("Test not available: %1").arg(examKey())
                                                   : m_options.notAvailableLog);
}

void TestViewController::testCanceled()
{
    finishTest(ExamRunRules::markNotTested, m_options.canceled,
               m_options.canceledLog.isEmpty() ? QStringLiteral("Test canceled: %1").arg(examKey())
                                               : m_options.canceledLog);
}

void TestViewController::handOver(const HandOver &rule)
{
    // Each rule is checked against the auto-run state and the exam's mark at this moment; for
    // example, runningAndPassed moves only when an auto run is going and the mark is pass.
    const bool running = AutoRunControl::AutoRun()->Running();
    const int mark = examResult();
    bool move = false;
    switch (rule.when) {
    case MoveWhen::never: break;
    case MoveWhen::running: move = running; break;
    case MoveWhen::runningAndPassed: move = running && mark == ExamRunRules::markPassed; break;
    case MoveWhen::runningAndPassedOrNotAvailable:
        move = running && (mark == ExamRunRules::markPassed || mark == ExamRunRules::markNotAvailable);
        break;
    case MoveWhen::runningAndMarked: move = running && mark != ExamRunRules::markNotTested; break;
    case MoveWhen::always: move = true; break;
    }
    // A screen whose exam is not in the run has no row to move from.
    if (!move || m_checkKeyIndex < 0)
        return;
    const std::optional<int> next = nextExamRow();
    // No next row, as nextExamRow reports, means no move.
    if (next)
        moveTo(*next, rule.by, true);
}

std::optional<int> TestViewController::nextExamRow() const { return ExamRunRules::nextExamRow(lastRowIndex()); }

void TestViewController::moveTo(int row, MoveBy by, bool logged)
{
    switch (by) {
    case MoveBy::nextNow: moveSelection(row, false, logged); break;
    case MoveBy::nextQueued: moveSelection(row, true, logged); break;
    case MoveBy::tabMove: moveToTabOfRow(row); break;
    }
}

void TestViewController::moveSelection(int row, bool queued, bool logged)
{
    const int from = m_checkKeyIndex;
    // The lambda captures the rows by value, so it can run after this screen has gone; both log
    // lines show the row being left.
    auto select = [from, row, logged] {
        if (logged)
            QuenvoLogSender::sharedInstance().addLog(QStringLiteral("before Keyindex :%1:").arg(from),
                                                     TimeSeam::now(), 0);
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->setSelectedRow(row);
        if (logged)
            QuenvoLogSender::sharedInstance().addLog(QStringLiteral("after Keyindex :%1:").arg(from),
                                                     TimeSeam::now(), 0);
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    };
    // A queued move waits for the event loop, so it happens after the current call chain has
    // finished; without an application it runs at once on the main thread.
    if (queued && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), select, Qt::QueuedConnection);
    else
        CustomUtil::runOnMainThread(select);
}

void TestViewController::moveToTabOfRow(int row)
{
    // The row is turned into its tab number, and listeners of "tabUpdated" switch the tab.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setTabNumber(TabViewController::getTabNumWithTableRowNew(row));
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
}

void TestViewController::gotoNextTest()
{
    // A screen whose exam is not in the run has no row to move from.
    if (m_checkKeyIndex < 0)
        return;
    if (const std::optional<int> next = nextExamRow())
        moveTo(*next, m_options.swipeNextBy, true);
}

void TestViewController::gotoPreviousTest()
{
    if (m_checkKeyIndex < 0)
        return;
    // The move back is not logged.
    moveTo(ExamRunRules::previousExamRow(m_checkKeyIndex), m_options.swipePreviousBy, false);
}

void TestViewController::SetStatusForButton(QPushButton *button, const QString &status)
{
    log(QStringLiteral("-[%1 SetStatusForButton:Status:] Status is :%2")
            .arg(QString::fromLatin1(metaObject()->className()), status),
        1);
    // An unknown status word gives a negative code: the call is logged but the button is left as
    // it was.
    const int code = ExamRunRules::startButtonStatusForWord(status);
    if (code < 0 || !button)
        return;
    paintShellButton(button, CustomUtil::localizedString(ExamRunRules::startButtonTitleKey(code)),
                     ExamRunRules::startButtonColour(code), 30);
    // The code stays on the button as a property, so its state can be read from the widget.
    button->setProperty("startButtonStatus", code);
    if (button == m_outlets.startButton) {
        // Start that turns into Stop (or back) means another thing to a click now.
        if (code != m_startButtonStatus)
            m_clickGuard->arm(button);
        m_startButtonStatus = code;
    }
}

void TestViewController::setStartButtonStatus(int status)
{
    // Status values outside the start-to-complete range are ignored.
    if (status < statusStart || status > statusComplete)
        return;
    SetStatusForButton(m_outlets.startButton, QString::fromLatin1(kStatusWords[status]));
}

void TestViewController::updateStartButton()
{
    // While idle the status follows the exam's mark; for example, a failed exam shows the status
    // that statusOfMark maps the fail mark to.
    setStartButtonStatus(m_testing ? int(statusTesting) : stoppedStatus());
}

int TestViewController::stoppedStatus() const { return statusOfMark(examResult()); }

// The full count-down length is the auto-run's start second, read at each reset.
int TestViewController::countDownTime() const { return AutoRunControl::AutoRun()->startSecond(); }

void TestViewController::resetCountDownTime()
{
    m_currentCountDownTime = countDownTime();
    updateCountDownLabel();
}

// A restart resets the count to its full length rather than going on from where it paused.
void TestViewController::restartCountDownTime() { startCountDownTimer(); }

void TestViewController::startCountDownTimer()
{
    // One timer per screen is kept and reused, so a restart never leaves two timers ticking.
    if (m_countDownTimer)
        m_countDownTimer->stop();
    else {
        m_countDownTimer = new SeamTimer(this);
        connect(m_countDownTimer, &SeamTimer::timeout, this, &TestViewController::timerFired);
    }
    resetCountDownTime();
    // One tick per second lowers the count by one.
    m_countDownTimer->start(1000);
}

void TestViewController::stopCountDownTimer()
{
    if (m_countDownTimer)
        m_countDownTimer->stop();
    // After a stop the label shows the resting count rather than the full length.
    m_currentCountDownTime = restingCountDownTime();
    updateCountDownLabel();
}

// Only the ticks stop; the count and the label keep their current value.
void TestViewController::pauseCountDownTimer()
{
    if (m_countDownTimer)
        m_countDownTimer->stop();
}

void TestViewController::timerFired()
{
    // Under a modal alert the operator cannot answer the screen: the count holds.
    if (LaunchAlerts::isModalAlertOpen())
        return;
    // For example, starting at 3, ticks show 2, 1 and 0, and the next tick ends the count; a
    // negative count ends nothing.
    if (m_currentCountDownTime > 0) {
        --m_currentCountDownTime;
        updateCountDownLabel();
    } else if (m_currentCountDownTime == 0) {
        stopCountDownTimer();
        timeOut();
        // This hand-over runs after the one that timeOut's verdict has already made.
        handOver(m_options.afterTimeOut);
    }
}

// A time-out is taken as a fail, with the fail log line and the fail hand-over rule.
void TestViewController::timeOut() { FailButtonPressed(); }

void TestViewController::updateCountDownLabel()
{
    m_outlets.countDownLabel->setText(QString::number(m_currentCountDownTime));
}

QMessageBox *TestViewController::makeSheet(const QString &message, const QString &informativeText,
                                          const QStringList &buttonTitles)
{
    // The sheet has no parent until presentSheet, which gives it this screen.
    auto *sheet = new QMessageBox;
    sheet->setText(message);
    sheet->setInformativeText(informativeText);
    for (qsizetype i = 0; i < buttonTitles.size(); ++i) {
        QPushButton *button = sheet->addButton(buttonTitles.at(i), QMessageBox::AcceptRole);
        // Responses count up from 1000 in title order; for example, titles {"Retry", "Skip"} give
        // 1000 and 1001.
        button->setProperty("sheetResponse", int(1000 + i));
    }
    // An alert without buttons of its own has one default button, the first response, titled in
    // the operator's language as the system's own would be.
    if (buttonTitles.isEmpty()) {
        QPushButton *ok = sheet->addButton(QMessageBox::Ok);
        ok->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")));
        ok->setProperty("sheetResponse", 1000);
    }
    return sheet;
}

void TestViewController::presentSheet(QMessageBox *sheet, std::function<void(int response)> completion,
                                      LaunchAlerts::InputFilter letsThrough)
{
    // At most one sheet is attached: any earlier one ends, with its completion answered, first.
    endAttachedSheet();
    sheet->setParent(this, sheet->windowFlags() | Qt::Sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    m_sheetCompletion = std::move(completion);
    const auto finish = [this, sheet](int response) {
        // A sheet that is no longer the current one has already been answered or replaced, so its
        // late signals do nothing.
        if (m_sheet != sheet)
            return;
        // The completion is taken out and m_sheet cleared before the call, so the completion may
        // present a new sheet, and a second signal from the same sheet finds nothing to answer.
        auto done = std::move(m_sheetCompletion);
        m_sheet = nullptr;
        if (done)
            done(response);
    };
    connect(sheet, &QMessageBox::buttonClicked, this, [finish](QAbstractButton *button) {
        finish(button->property("sheetResponse").toInt());
    });
    // Closed some other way (Escape): neither answer.
    connect(sheet, &QDialog::finished, this, [finish](int) { finish(sheetEndedByScreen); });
    // Asked for once the program is ending: the sheet stays hidden (it goes with this screen) and
    // its answer, which never comes, is not waited for.
    if (!LaunchAlerts::openSheet(sheet, std::move(letsThrough))) {
        // Clearing both lets a later endAttachedSheet skip this sheet, and no completion is kept
        // for it.
        m_sheet = nullptr;
        m_sheetCompletion = nullptr;
    }
}

void TestViewController::endAttachedSheet()
{
    if (!m_sheet)
        return;
    QMessageBox *sheet = m_sheet;
    auto completion = std::move(m_sheetCompletion);
    // m_sheet is cleared before done(), so the finished signal it sends finds no current sheet,
    // and the completion below is the only answer.
    m_sheet = nullptr;
    // A message box without an escape button ignores close(): end it as a dialog, so it leaves
    // the screen (and no longer holds the window) whichever buttons it has.
    sheet->done(sheetEndedByScreen);
    sheet->deleteLater();
    if (completion)
        completion(sheetEndedByScreen);
}

void TestViewController::dispatchTouches(const platform::Event &event)
{
    // A scroll event goes only to the scroll handler and is not read for touches.
    if (event.type == platform::EventType::scrollWheel) {
        scrollWheel(event);
        return;
    }
    // One trackpad event may hold fingers landing, moving and lifting at once.
    if (!event.touchesMatchingPhase(platform::TouchPhase::began).isEmpty())
        touchesBeganWithEvent(event);
    if (!event.touchesMatchingPhase(platform::TouchPhase::moved).isEmpty())
        touchesMovedWithEvent(event);
    if (!event.touchesMatchingPhase(platform::TouchPhase::ended | platform::TouchPhase::cancelled).isEmpty())
        touchesEndedWithEvent(event);
}

void TestViewController::touchesBeganWithEvent(const platform::Event &) { touchesBegan(); }
void TestViewController::touchesMovedWithEvent(const platform::Event &) {}
void TestViewController::touchesEndedWithEvent(const platform::Event &) { touchesEnded(); }
// Only the horizontal scroll delta is used; it adds to the swipe total.
void TestViewController::scrollWheel(const platform::Event &event) { scrollWheel(event.scrollingDeltaX); }

void TestViewController::scrollWheel(double deltaX)
{
    m_scrollX += deltaX;
}

void TestViewController::touchesBegan()
{
    // A new touch starts a new swipe, so scrolling before it does not count.
    m_scrollX = 0.0;
}

void TestViewController::touchesEnded()
{
    // The total is read and cleared at once, so each swipe is judged one time only.
    const double sum = m_scrollX;
    m_scrollX = 0.0;
    const int step = ExamRunRules::swipeStep(sum);
    const Swipe swipe = m_options.swipe;
    // swipeStep gives 1 for a swipe to the next exam and -1 for one to the previous exam; the
    // screen's swipe option decides which directions it follows.
    if (step == 1 && (swipe == Swipe::both || swipe == Swipe::nextOnly))
        gotoNextTest();
    else if (step == -1 && (swipe == Swipe::both || swipe == Swipe::previousOnly))
        gotoPreviousTest();
}

// Empty hook, run at the end of each viewWillAppear.
void TestViewController::resetObjects() {}

// Empty hook, run once per showing, the first time viewDidAppear runs.
void TestViewController::prepareForTest() {}
