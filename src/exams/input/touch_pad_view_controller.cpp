#include "exams/input/touch_pad_view_controller.h"

#include "app/exam_item.h"

TouchPadViewController::TouchPadViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchPad()->key(), ExamItem::touchPad()->name(), parent)
{
    setLocksPanelWhileTesting(true);
}
