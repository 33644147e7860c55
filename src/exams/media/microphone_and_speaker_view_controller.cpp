#include "exams/media/microphone_and_speaker_view_controller.h"

#include "app/exam_item.h"

MicrophoneAndSpeakerViewController::MicrophoneAndSpeakerViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::microphoneAndSpeakerKey(), ExamItem::microphoneAndSpeakerName(), parent)
{
}
