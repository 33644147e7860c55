#include "exams/input/force_touch_view_controller.h"

#include "app/exam_item.h"

ForceTouchViewController::ForceTouchViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::forceTouch()->key(), ExamItem::forceTouch()->name(), parent)
{
}
