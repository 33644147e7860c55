#include "exams/power/fan_view_controller.h"

#include "app/exam_item.h"

FanViewController::FanViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::fan()->key(), ExamItem::fan()->name(), parent)
{
}
