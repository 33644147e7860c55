#include "exams/media/music_play_test_view_controller.h"

#include "app/exam_item.h"

MusicPlayTestViewController::MusicPlayTestViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::musicPlay()->key(), ExamItem::musicPlay()->name(), parent)
{
}
