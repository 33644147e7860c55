#pragma once
// The test screen of the trackpad.
#include "exams/exam_screen_frame.h"

class TouchPadViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchPadViewController(QWidget *parent = nullptr);

    // While the test runs the side list and the bottom buttons keep the page (LockPanel 1): the
    // operator's key presses and clicks belong to the test.
    void startTesting() override;
    void stopTesting() override;
};
