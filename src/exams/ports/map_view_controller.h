#pragma once
// The test screen of the location (factory mode).
#include "exams/exam_screen_frame.h"

class MapViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit MapViewController(QWidget *parent = nullptr);
};
