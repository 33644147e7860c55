#pragma once
// The frame every guided test screen starts from: the base test screen set to the common cycle of
// the test screens. On top of the run shell's own screens it
//   - restarts the countdown on every key press or modifier change while shown (mask 5120),
//   - observes the auto run from each appearance on (a screen shown during an auto run starts),
//   - keeps its sheet up when the test stops (leaving the page still ends it),
//   - hands over after Done only when the mark is then 1, after Fail and not available while an
//     auto run goes on, each time queued on the main thread,
//   - swipes to the next exam queued, to the previous one by its page at once.
// A screen that locks the side list may offer a Next button and a hint that the list is locked,
// both shown only while its test runs: Next hands the run to the next exam's page without a verdict.
// A screen states its own departures in cycleOptions() and the virtual members of
// TestViewController. A screen whose own test is not in the program yet leaves the verdict to the
// operator with the Pass and Fail buttons.
#include "shell/test_view_controller.h"

class QLabel;
class QPushButton;

class ExamScreenFrame : public TestViewController
{
    Q_OBJECT
public:
    // `examKey` becomes the page identifier; `title` the shown name. The microphone-and-speaker
    // screen stands for the rows of the microphone and both speakers that the run holds.
    ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent = nullptr);

    void setExamKey(const QString &key) override;
    void initializeObjects() override;
    void viewWillAppear() override;
    void startTesting() override;
    void stopTesting() override;

    // The Next button's action: the next exam's page at once, nothing recorded.
    virtual void NextButtonPressed();
    QPushButton *nextButton() const { return m_nextButton; }
    QLabel *lockHintLabel() const { return m_lockHintLabel; }

protected:
    // A screen whose test takes the operator's key presses and clicks holds the side list and the
    // bottom buttons (LockPanel 1) while the test runs, and releases them at every end of it.
    void setLocksPanelWhileTesting(bool locks) { m_locksPanel = locks; }
    // Adds the lock hint and the Next button, placed above the content (built once).
    void offerNextWhileTesting();
    // A screen whose test is the operator's own keys or touches: no swipe and no Pass and Fail
    // buttons; the side list locked and Next offered while testing; the pass (when the row is
    // passed) and the failure (during an auto run) show the next exam's page at once.
    void takesOperatorInputWhileTesting();
    void setNextControlsVisible(bool visible);
    // Makes the operator's "Not available" button (for a port the machine lacks), which records
    // not available by NotAvailableButtonPressed(), test or no test. The screen places it.
    QPushButton *makeNotAvailableButton();
    void recordMark(int mark) override;
    int lastRowIndex() const override;

private:
    QStringList groupKeys() const;
    QString m_title;
    QString m_pageKey;
    bool m_locksPanel = false;
    QLabel *m_lockHintLabel = nullptr;
    QPushButton *m_nextButton = nullptr;
};
