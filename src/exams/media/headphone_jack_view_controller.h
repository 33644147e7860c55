#pragma once
// The test screen of the headphone jack.
#include "exams/exam_screen_frame.h"

class HeadphoneJackViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit HeadphoneJackViewController(QWidget *parent = nullptr);
};
