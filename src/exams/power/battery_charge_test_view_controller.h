#pragma once
// The test screen of the battery charge under load (factory mode).
#include "exams/exam_screen_frame.h"

class BatteryChargeTestViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryChargeTestViewController(QWidget *parent = nullptr);
};
