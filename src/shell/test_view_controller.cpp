#include "shell/test_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/shell_style.h"
#include "shell/table_view_controller.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QWheelEvent>

namespace {

QMutex &recorderLock()
{
    static QMutex lock;
    return lock;
}

// The side list's recorder: the one road of every result.
void recordThroughSideList(const QString &examKey, int mark)
{
    switch (mark) {
    case ExamRunRules::markPassed: TableViewController::checkbox(examKey); break;
    case ExamRunRules::markFailed: TableViewController::failbox(examKey); break;
    case ExamRunRules::markNotAvailable: TableViewController::NotAvailableBox(examKey); break;
    default: TableViewController::NotTestedBox(examKey); break;
    }
}

TestViewController::ResultRecorder &resultRecorder()
{
    static TestViewController::ResultRecorder recorder = recordThroughSideList;
    return recorder;
}

struct ButtonLook
{
    const char *titleKey;
    int red, green, blue;
};

constexpr ButtonLook kLooks[] = {
    {"Start", 249, 129, 114},         {"Testing", 69, 165, 224},   {"Passed", 143, 226, 149},
    {"Failed", 249, 129, 114},        {"Not_Available", 69, 165, 224}, {"Complete", 69, 165, 224},
};

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

} // namespace

int TestViewController::statusOfMark(int mark)
{
    switch (mark) {
    case -2: return statusNotAvailable;
    case 0: return statusFailed;
    case 1: return statusPassed;
    default: return statusStart;
    }
}

void TestViewController::setResultRecorder(ResultRecorder recorder)
{
    QMutexLocker lock(&recorderLock());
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
    connect(m_passButton, &QPushButton::clicked, this, [this] {
        if (m_testing)
            testPassed();
    });
    connect(m_failButton, &QPushButton::clicked, this, [this] {
        if (m_testing)
            testFailed();
    });
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->addLayout(verdicts);
}

TestViewController::~TestViewController()
{
    QObject::disconnect(m_autoRunObservation);
}

void TestViewController::setExamKey(const QString &key)
{
    m_examItem = ExamItem::examItemOfKey(key);
    setPageIdentifier(key);
    m_checkKeyIndex = -1;
    if (m_examItem)
        if (AppDelegate *delegate = AppDelegate::shared())
            m_checkKeyIndex = int(delegate->allKeys().indexOf(m_examItem->key()));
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
    m_loaded = true;
    initializeObjects();
}

void TestViewController::initializeObjects()
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QString labelColour = dark ? QStringLiteral("rgba(255, 255, 255, 0.62)")
                                     : QStringLiteral("rgba(255, 59, 48, 0.6)");
    m_outlets.countDownLabel->setStyleSheet(QStringLiteral("color: %1;").arg(labelColour));
    m_outlets.titleLabel->setText(examName());
    connect(m_outlets.startButton, &QPushButton::clicked, this, &TestViewController::startButtonPressed,
            Qt::UniqueConnection);
    m_outlets.startButton->show();
    setAttribute(Qt::WA_AcceptTouchEvents);
    resetCountDownTime();
}

void TestViewController::viewWillAppear()
{
    loadViewIfNeeded();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setSelectedRow(m_checkKeyIndex);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    m_scrollX = 0.0;
    m_testing = false;
    setStartButtonStatus(statusStart);
    resetObjects();
}

void TestViewController::viewDidAppear()
{
    log(QStringLiteral("Test view did appear: %1").arg(examKey()), 1);
    if (!m_isDidAppear) {
        m_isDidAppear = true;
        prepareForTest();
    }
}

void TestViewController::viewWillDisappear()
{
    m_isDidAppear = false;
    // Only an observation this screen added is removed.
    QObject::disconnect(m_autoRunObservation);
    m_autoRunObservation = {};
    stopTesting();
}

void TestViewController::startObservingAutoRun()
{
    if (m_autoRunObservation)
        return;
    m_autoRunObservation = AutoRunControl::AutoRun()->observeRunning(this, [this](bool running) {
        // A screen already testing keeps its test: an auto run only starts idle screens.
        if (running && !m_testing)
            startButtonPressed();
    });
}

void TestViewController::startButtonPressed()
{
    if (m_testing) {
        stopTesting();
        return;
    }
    record(nullptr, int(ExamItem::resultNotTested));
    startTesting();
}

void TestViewController::startTesting()
{
    startCountDownTimer();
    m_testing = true;
    updateStartButton();
    showVerdictButtons(true);
}

void TestViewController::stopTesting()
{
    stopCountDownTimer();
    m_testing = false;
    updateStartButton();
    showVerdictButtons(false);
    endAttachedSheet();
}

void TestViewController::setUsesVerdictButtons(bool uses)
{
    m_usesVerdictButtons = uses;
    showVerdictButtons(m_testing);
}

void TestViewController::showVerdictButtons(bool visible)
{
    m_passButton->setVisible(visible && m_usesVerdictButtons);
    m_failButton->setVisible(visible && m_usesVerdictButtons);
}

void TestViewController::record(const char *logFormat, int mark)
{
    if (logFormat)
        log(QString::fromLatin1(logFormat).arg(examKey()), 1);
    recordMark(mark);
}

void TestViewController::recordMark(int mark)
{
    recordMarkFor(examKey(), mark);
}

void TestViewController::recordMarkFor(const QString &key, int mark)
{
    ResultRecorder recorder;
    {
        QMutexLocker lock(&recorderLock());
        recorder = resultRecorder();
    }
    recorder(key, mark);
}

void TestViewController::testPassed()
{
    record("Test passed: %1", int(ExamItem::resultPassed));
    testFinished();
}

void TestViewController::testFailed()
{
    record("Test failed: %1", int(ExamItem::resultFailed));
    testFinished();
}

void TestViewController::testCanceled()
{
    record("Test canceled: %1", int(ExamItem::resultNotTested));
    testFinished();
}

void TestViewController::testNotAvailable()
{
    record("Test not available: %1", int(ExamItem::resultNotAvailable));
    testFinished();
}

void TestViewController::testFinished()
{
    stopTesting();
    if (AutoRunControl::AutoRun()->Running())
        gotoNextTest();
}

void TestViewController::moveSelection(int rowOffset, bool logged)
{
    const int index = rowOffset > 0 ? lastRowIndex() : m_checkKeyIndex;
    CustomUtil::runOnMainThread([index, rowOffset, logged] {
        if (logged)
            QuenvoLogSender::sharedInstance().addLog(QStringLiteral("before Keyindex :%1:").arg(index),
                                                     TimeSeam::now(), 0);
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->setSelectedRow(index + rowOffset);
        if (logged)
            QuenvoLogSender::sharedInstance().addLog(QStringLiteral("after Keyindex :%1:").arg(index),
                                                     TimeSeam::now(), 0);
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    });
}

void TestViewController::gotoNextTest() { moveSelection(2, true); }
void TestViewController::gotoPreviousTest() { moveSelection(-2, false); }

void TestViewController::setStartButtonStatus(int status)
{
    if (status < statusStart || status > statusComplete)
        return;
    const ButtonLook &look = kLooks[status];
    paintShellButton(m_outlets.startButton, CustomUtil::localizedString(QString::fromLatin1(look.titleKey)),
                     QColor(look.red, look.green, look.blue), 30);
    m_outlets.startButton->setProperty("startButtonStatus", status);
    m_startButtonStatus = status;
}

void TestViewController::updateStartButton()
{
    setStartButtonStatus(m_testing ? int(statusTesting) : statusOfMark(examResult()));
}

int TestViewController::countDownTime() const { return AutoRunControl::AutoRun()->startSecond(); }

void TestViewController::resetCountDownTime()
{
    m_currentCountDownTime = countDownTime();
    updateCountDownLabel();
}

void TestViewController::restartCountDownTime() { startCountDownTimer(); }

void TestViewController::startCountDownTimer()
{
    if (m_countDownTimer)
        m_countDownTimer->stop();
    else {
        m_countDownTimer = new SeamTimer(this);
        connect(m_countDownTimer, &SeamTimer::timeout, this, &TestViewController::countDownTimerTicker);
    }
    resetCountDownTime();
    m_countDownTimer->start(1000);
}

void TestViewController::stopCountDownTimer()
{
    if (m_countDownTimer)
        m_countDownTimer->stop();
    resetCountDownTime();
}

void TestViewController::countDownTimerTicker()
{
    // Under a modal alert the operator cannot answer the screen: the count holds.
    if (LaunchAlerts::isModalAlertOpen())
        return;
    if (m_currentCountDownTime > 0) {
        --m_currentCountDownTime;
        updateCountDownLabel();
    } else if (m_currentCountDownTime == 0) {
        stopCountDownTimer();
        testFailed();
    }
}

void TestViewController::updateCountDownLabel()
{
    m_outlets.countDownLabel->setText(QString::number(m_currentCountDownTime));
}

QMessageBox *TestViewController::makeSheet(const QString &message, const QString &informativeText,
                                          const QStringList &buttonTitles)
{
    auto *sheet = new QMessageBox;
    sheet->setText(message);
    sheet->setInformativeText(informativeText);
    for (qsizetype i = 0; i < buttonTitles.size(); ++i) {
        QPushButton *button = sheet->addButton(buttonTitles.at(i), QMessageBox::AcceptRole);
        button->setProperty("sheetResponse", int(1000 + i));
    }
    return sheet;
}

void TestViewController::presentSheet(QMessageBox *sheet, std::function<void(int response)> completion)
{
    endAttachedSheet();
    sheet->setParent(this, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    m_sheetCompletion = std::move(completion);
    const auto finish = [this, sheet](int response) {
        if (m_sheet != sheet)
            return;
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
    sheet->open();
}

void TestViewController::endAttachedSheet()
{
    if (!m_sheet)
        return;
    QMessageBox *sheet = m_sheet;
    auto completion = std::move(m_sheetCompletion);
    m_sheet = nullptr;
    // A message box without an escape button ignores close(): end it as a dialog, so it leaves
    // the screen (and no longer holds the window) whichever buttons it has.
    sheet->done(sheetEndedByScreen);
    sheet->deleteLater();
    if (completion)
        completion(sheetEndedByScreen);
}

void TestViewController::scrollWheel(double deltaX)
{
    m_scrollX += deltaX;
}

void TestViewController::touchesBegan()
{
    m_scrollX = 0.0;
}

void TestViewController::touchesEnded()
{
    const double sum = m_scrollX;
    m_scrollX = 0.0;
    switch (ExamRunRules::swipeStep(sum)) {
    case 1: gotoNextTest(); break;
    case -1: gotoPreviousTest(); break;
    default: break;
    }
}

bool TestViewController::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin: touchesBegan(); event->accept(); return true;
    case QEvent::TouchEnd: touchesEnded(); event->accept(); return true;
    default: return PageViewController::event(event);
    }
}

void TestViewController::wheelEvent(QWheelEvent *event)
{
    // A trackpad's scroll phases stand for the touches: begin, deltas, end.
    if (event->phase() == Qt::ScrollBegin)
        touchesBegan();
    scrollWheel(event->pixelDelta().isNull() ? event->angleDelta().x() / 8.0 : double(event->pixelDelta().x()));
    if (event->phase() == Qt::ScrollEnd)
        touchesEnded();
    event->accept();
}


void TestViewController::resetObjects() {}

void TestViewController::prepareForTest() {}
