#pragma once
// The test screen of the Touch Bar: Start puts the screen's own touch bar, one slider from 0 to
// 100, on the window, and the test passes when the operator drags it to 100. For the test the
// control strip's customised items ("MiniCustomized", "FullCustomized" of "com.apple.controlstrip")
// are emptied, and they are restored at every end of the test (pass, fail, time-out, Stop, leaving
// the page, quitting). A model without a Touch Bar, or a system before 10.12.2, is not available.
#include "exams/exam_screen_frame.h"

#include <QVariant>

#include <memory>
#include <optional>

class QProgressBar;
namespace platform {
struct TouchBar;
}

class TouchBarViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr const char *kCustomizationIdentifier = "com.Zemlor.TestBar";
    static constexpr const char *kSliderIdentifier = "com.Zemlor.TestBar.TestSlider";

    explicit TouchBarViewController(QWidget *parent = nullptr);
    ~TouchBarViewController() override;

    void viewWillDisappear() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;

    // A new test touch bar (its delegate is the screen), after emptying the control strip.
    std::shared_ptr<platform::TouchBar> makeTouchBar();
    // Every action of the slider.
    void touchBarSliderTouched(double value);

    QProgressBar *indicator() const { return m_indicator; }
    bool controlStripEmptied() const { return m_saved.has_value(); }

private:
    void emptyControlStrip();
    void restoreControlStrip();
    void notAvailable();

    // The control strip's settings as they were before the test emptied them.
    struct SavedStrip
    {
        bool domainExisted = false;
        QVariant mini, full; // invalid: the key was absent
    };
    QProgressBar *m_indicator = nullptr;
    std::shared_ptr<platform::TouchBar> m_myTouchBar;
    std::optional<SavedStrip> m_saved;
};
