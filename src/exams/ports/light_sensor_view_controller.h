#pragma once
// The test screen of the ambient light sensor.
#include "exams/exam_screen_frame.h"

class LightSensorViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit LightSensorViewController(QWidget *parent = nullptr);
};
