#pragma once
// The test screen of the battery-health exam, built on the base test screen. Until its own test
// (the battery report against the health and cycle thresholds) is in the program, the operator
// gives the verdict, as on the other screens whose test is still to come.
#include "exams/exam_screen_frame.h"

class BatteryViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryViewController(QWidget *parent = nullptr);
};
