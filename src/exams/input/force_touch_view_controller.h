#pragma once
// The test screen of the Force Touch.
#include "exams/exam_screen_frame.h"

class ForceTouchViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit ForceTouchViewController(QWidget *parent = nullptr);
};
