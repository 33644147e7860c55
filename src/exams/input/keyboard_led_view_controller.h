#pragma once
// The test screen of the keyboard backlight.
#include "exams/exam_screen_frame.h"

class KeyboardLedViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit KeyboardLedViewController(QWidget *parent = nullptr);
};
