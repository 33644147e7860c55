#pragma once
// The test screen of the Thunderbolt port (no run reaches it).
#include "exams/exam_screen_frame.h"

class ThunderboltViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit ThunderboltViewController(QWidget *parent = nullptr);
};
