#pragma once
// The test screen of the fan speed under load.
#include "exams/exam_screen_frame.h"

class FanViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit FanViewController(QWidget *parent = nullptr);
};
