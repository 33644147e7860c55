#pragma once
// The test screen of the Touch ID.
#include "exams/exam_screen_frame.h"

class TouchIdViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchIdViewController(QWidget *parent = nullptr);
};
