#include "exams/power/battery_manual_view_controller.h"

#include "app/exam_item.h"

BatteryManualViewController::BatteryManualViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::batteryManual()->key(), ExamItem::batteryManual()->name(), parent)
{
}
