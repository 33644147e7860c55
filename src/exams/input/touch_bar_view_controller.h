#pragma once
// The test screen of the Touch Bar.
#include "exams/exam_screen_frame.h"

class TouchBarViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchBarViewController(QWidget *parent = nullptr);
};
