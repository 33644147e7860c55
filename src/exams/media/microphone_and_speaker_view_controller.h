#pragma once
// The test screen of the microphone and both speakers (one page for the three exams).
#include "exams/exam_screen_frame.h"

class MicrophoneAndSpeakerViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit MicrophoneAndSpeakerViewController(QWidget *parent = nullptr);
};
