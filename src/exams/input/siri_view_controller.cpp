#include "exams/input/siri_view_controller.h"

#include "app/exam_item.h"

SiriViewController::SiriViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::siri()->key(), ExamItem::siri()->name(), parent)
{
}
