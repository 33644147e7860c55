#pragma once
// The test screen of the five-finger touch.
#include "exams/exam_screen_frame.h"

class FiveFingerTouchViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit FiveFingerTouchViewController(QWidget *parent = nullptr);
};
