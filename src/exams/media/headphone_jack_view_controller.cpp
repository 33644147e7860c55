#include "exams/media/headphone_jack_view_controller.h"

#include "app/exam_item.h"

HeadphoneJackViewController::HeadphoneJackViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::headphoneJack()->key(), ExamItem::headphoneJack()->name(), parent)
{
}
