#pragma once
// The test screen of the right click.
#include "exams/exam_screen_frame.h"

class RightClickViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit RightClickViewController(QWidget *parent = nullptr);
};
