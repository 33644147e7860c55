#pragma once
// The test screen of the camera.
#include "exams/exam_screen_frame.h"

class CameraViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit CameraViewController(QWidget *parent = nullptr);
};
