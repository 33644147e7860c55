#pragma once
// The base test screen. A screen knows its exam and its side-list row, shows the exam's name, a
// Start button whose colour and title tell the state of the exam, and a countdown; it records its
// verdict through the result recorder, hands over to the exam two rows on while an auto run goes
// on, and moves to the next or previous exam on a two-finger horizontal swipe.
//
// How a screen builds on it: derive from TestViewController, and let the page factory
// (viewControllerWithExamKey) give it its key, or call setExamKey yourself. Put your widgets into
// contentLayout(). Override the hooks you need:
//   initializeObjects  once, before the first appearance (call the base first)
//   resetObjects       at the end of every viewWillAppear
//   prepareForTest     once per appearance: call the base, prepare, then startObservingAutoRun()
//                      (a screen that never calls it is not started by an auto run)
//   startTesting / stopTesting   call the base
//   countDownTime      for a countdown of the screen's own length
// Report with testPassed, testFailed, testCanceled or testNotAvailable. The Pass and Fail
// buttons (shown while testing) call testPassed and testFailed; a screen that decides its verdict
// itself hides them with setUsesVerdictButtons(false).
#include "shell/page_view_controller.h"
#include "shell/screen_outlets.h"

#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <functional>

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

    // ---- Hooks ----
    virtual void initializeObjects();
    virtual void resetObjects();
    virtual void prepareForTest();
    void startObservingAutoRun();
    bool isObservingAutoRun() const { return bool(m_autoRunObservation); }

    // ---- Start, stop, verdicts, moving on ----
    virtual void startButtonPressed();
    virtual void startTesting();
    virtual void stopTesting();
    void testPassed();
    void testFailed();
    void testCanceled();
    void testNotAvailable();
    virtual void testFinished();
    void gotoNextTest();
    void gotoPreviousTest();

    // ---- The Start button ----
    void setStartButtonStatus(int status);
    void updateStartButton();
    int startButtonStatus() const { return m_startButtonStatus; }

    // ---- Countdown ----
    virtual int countDownTime() const;
    int currentCountDownTime() const { return m_currentCountDownTime; }
    void resetCountDownTime();
    void restartCountDownTime();
    void startCountDownTimer();
    void stopCountDownTimer();
    void countDownTimerTicker();
    void updateCountDownLabel();

    // ---- Swipe ----
    void scrollWheel(double deltaX);
    void touchesBegan();
    void touchesEnded();

    // ---- Sheets: a window-modal alert attached to the screen, ended when the test stops ----
    static QMessageBox *makeSheet(const QString &message, const QString &informativeText,
                                  const QStringList &buttonTitles);
    // Shows the sheet; `completion` gets 1000 + the button's index, or sheetEndedByScreen.
    void presentSheet(QMessageBox *sheet, std::function<void(int response)> completion);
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

    void setUsesVerdictButtons(bool uses);
    void loadViewIfNeeded();

    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void record(const char *logFormat, int mark);
    void moveSelection(int rowOffset, bool logged);
    void showVerdictButtons(bool visible);

    ScreenOutlets m_outlets;
    QPushButton *m_passButton = nullptr;
    QPushButton *m_failButton = nullptr;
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
    QMetaObject::Connection m_autoRunObservation;
    QPointer<QMessageBox> m_sheet;
    std::function<void(int)> m_sheetCompletion;
};
