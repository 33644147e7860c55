#pragma once
// The test screen of the trackpad.
#include "exams/exam_screen_frame.h"

class TouchPadViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchPadViewController(QWidget *parent = nullptr);
};
