#pragma once
// The frame a test screen starts from: a base test screen with the exam's title, the Start button,
// the countdown and the Pass and Fail buttons, started by an auto run. A screen whose own test is
// not in the program yet leaves the verdict to the operator.
#include "shell/test_view_controller.h"

class ExamScreenFrame : public TestViewController
{
    Q_OBJECT
public:
    // `examKey` becomes the page identifier; `title` the shown name. The microphone-and-speaker
    // screen stands for the rows of the microphone and both speakers that the run holds.
    ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent = nullptr);

    void setExamKey(const QString &key) override;
    void initializeObjects() override;
    void prepareForTest() override;
    void startTesting() override;
    void stopTesting() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

protected:
    // A screen whose test takes the operator's key presses and clicks holds the side list and the
    // bottom buttons (LockPanel 1) while the test runs, and releases them at every end of it.
    void setLocksPanelWhileTesting(bool locks) { m_locksPanel = locks; }
    void recordMark(int mark) override;
    int lastRowIndex() const override;
    // While the screen is shown, a key press or a modifier change anywhere in the program sets the
    // count back to its full length, so typing keeps a test from timing out.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList groupKeys() const;
    QString m_title;
    QString m_pageKey;
    bool m_locksPanel = false;
    bool m_monitoringKeys = false;
};
