#pragma once
// The test screen of the battery discharge (factory mode).
#include "exams/exam_screen_frame.h"

class BatteryTestViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryTestViewController(QWidget *parent = nullptr);
};
