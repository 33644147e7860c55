#pragma once
// The test screen of the left click.
#include "exams/exam_screen_frame.h"

class LeftClickViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit LeftClickViewController(QWidget *parent = nullptr);
};
