#pragma once
// The test screen of the Wi-Fi.
#include "exams/exam_screen_frame.h"

class NetworkViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit NetworkViewController(QWidget *parent = nullptr);
};
