#include "exams/power/battery_view_controller.h"

#include "app/exam_item.h"

BatteryViewController::BatteryViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::batteryHealth()->key(), ExamItem::batteryHealth()->name(), parent)
{
}
