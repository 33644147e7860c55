#pragma once
// The test screen of the SD card reader.
#include "exams/exam_screen_frame.h"

class SdCardViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit SdCardViewController(QWidget *parent = nullptr);
};
