#include "exams/input/keyboard_view_controller.h"

#include "app/exam_item.h"

KeyboardViewController::KeyboardViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::keyboard()->key(), ExamItem::keyboard()->name(), parent)
{
    setLocksPanelWhileTesting(true);
}
