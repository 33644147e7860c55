#pragma once
// The test screen of the charge port.
#include "exams/exam_screen_frame.h"

class ChargePortViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit ChargePortViewController(QWidget *parent = nullptr);
};
