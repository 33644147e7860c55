#pragma once
// The test screen of the five-finger touch: the test passes when a finger lands and exactly five
// fingers then rest on the trackpad. Fingers moving or lifting are not judged; neither is a
// landing that finds four or six.
#include "exams/exam_screen_frame.h"

class QLabel;

class FiveFingerTouchViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit FiveFingerTouchViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void startTesting() override;
    void touchesBeganWithEvent(const platform::Event &event) override;

    QLabel *fiveFingerTouchLabel() const { return m_label; }
    QLabel *fiveFingerImage() const { return m_fiveFingerImage; }
    QLabel *touchPadImage() const { return m_touchPadImage; }

private:
    void setPicturesVisible(bool visible);
    void setLabelColour(const QColor &colour);

    QLabel *m_label = nullptr;
    QLabel *m_fiveFingerImage = nullptr;
    QLabel *m_touchPadImage = nullptr;
};
