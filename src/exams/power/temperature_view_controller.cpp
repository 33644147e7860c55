#include "exams/power/temperature_view_controller.h"

#include "app/exam_item.h"

TemperatureViewController::TemperatureViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::temperature()->key(), ExamItem::temperature()->name(), parent)
{
}
