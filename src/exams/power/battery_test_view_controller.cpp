#include "exams/power/battery_test_view_controller.h"

#include "app/exam_item.h"

BatteryTestViewController::BatteryTestViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::batteryTest()->key(), ExamItem::batteryTest()->name(), parent)
{
}
