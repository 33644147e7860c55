#pragma once
// The test screen of the USB ports.
#include "exams/exam_screen_frame.h"

class UsbViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit UsbViewController(QWidget *parent = nullptr);
};
