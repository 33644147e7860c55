#pragma once
// The test screen of the temperature rise under load.
#include "exams/exam_screen_frame.h"

class TemperatureViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TemperatureViewController(QWidget *parent = nullptr);
};
