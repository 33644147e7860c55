#include "exams/ports/light_sensor_view_controller.h"

#include "app/exam_item.h"

LightSensorViewController::LightSensorViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::lightSensor()->key(), ExamItem::lightSensor()->name(), parent)
{
}
