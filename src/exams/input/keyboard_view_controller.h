#pragma once
// The test screen of the keyboard keys.
#include "exams/exam_screen_frame.h"

class KeyboardViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit KeyboardViewController(QWidget *parent = nullptr);

    // While the test runs the side list and the bottom buttons keep the page (LockPanel 1): the
    // operator's key presses and clicks belong to the test.
    void startTesting() override;
    void stopTesting() override;
};
