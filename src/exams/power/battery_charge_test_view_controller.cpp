#include "exams/power/battery_charge_test_view_controller.h"

#include "app/exam_item.h"

BatteryChargeTestViewController::BatteryChargeTestViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::batteryChargeTest()->key(), ExamItem::batteryChargeTest()->name(), parent)
{
}
