#pragma once
// The test screen of the display pixels. It tells the operator how a secondary click is made on
// this machine (it ends each stage of the pixel window), makes sure no second screen is attached,
// opens the full-screen pixel window and records the outcome the window posts
// ("ScreenTestPassed", "ScreenTestFailed", "ScreenTestCanceled"). The countdown stops while the
// window is open: the inspection takes as long as it takes.
#include "exams/exam_screen_frame.h"
#include "exams/media/screen_test_window_controller.h"

#include <QPointer>
#include <QVariant>

class QLabel;

class DisplayViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit DisplayViewController(QWidget *parent = nullptr);
    ~DisplayViewController() override;

    void viewWillAppear() override;
    void startTesting() override;
    // Shows the secondary-click hint as a sheet; its OK presses Start.
    void autoRunStarted() override;

    // Opens the pixel window unless a second screen is attached; then asks for its removal.
    void detectMonitor();
    // Opens the pixel window at once (before Start as well).
    void ScreenTestButtonPressed();

    QLabel *hintLabel() const { return m_hintLabel; }
    QPushButton *screenTestButton() const { return m_screenTestButton; }
    ScreenTestWindowController *screenTestWindowController() const { return m_window; }
    QVariant userDefaultsValue() const { return m_userDefaultsValue; }

private:
    QString hintKey() const;

    QVariant m_userDefaultsValue;
    QLabel *m_hintLabel = nullptr;
    QPushButton *m_screenTestButton = nullptr;
    QPointer<ScreenTestWindowController> m_window;
};
