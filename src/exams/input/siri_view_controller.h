#pragma once
// The test screen of the Siri (factory mode).
#include "exams/exam_screen_frame.h"

class SiriViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit SiriViewController(QWidget *parent = nullptr);
};
