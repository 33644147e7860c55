#pragma once
// The test screen of the HDMI port.
#include "exams/exam_screen_frame.h"

class HdmiViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit HdmiViewController(QWidget *parent = nullptr);
};
