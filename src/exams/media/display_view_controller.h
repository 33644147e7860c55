#pragma once
// The test screen of the display pixels.
#include "exams/exam_screen_frame.h"

class DisplayViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit DisplayViewController(QWidget *parent = nullptr);
};
