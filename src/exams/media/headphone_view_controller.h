#pragma once
// The test screen of the headphones.
#include "exams/exam_screen_frame.h"

class HeadphoneViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit HeadphoneViewController(QWidget *parent = nullptr);
};
