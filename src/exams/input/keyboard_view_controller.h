#pragma once
// The test screen of the keyboard keys.
#include "exams/exam_screen_frame.h"

class KeyboardViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit KeyboardViewController(QWidget *parent = nullptr);
};
