#pragma once
// The test screen of the battery report judged by the operator (factory mode).
#include "exams/exam_screen_frame.h"

class BatteryManualViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryManualViewController(QWidget *parent = nullptr);
};
