#include "exams/input/five_finger_touch_view_controller.h"

#include "app/exam_item.h"

FiveFingerTouchViewController::FiveFingerTouchViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::fiveFingerTouch()->key(), ExamItem::fiveFingerTouch()->name(), parent)
{
}
