#pragma once
// The test screen of the music playback (factory mode).
#include "exams/exam_screen_frame.h"

class MusicPlayTestViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit MusicPlayTestViewController(QWidget *parent = nullptr);
};
