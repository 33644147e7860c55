#include "exams/input/keyboard_view_controller.h"

#include "app/app_delegate.h"
#include "app/exam_item.h"

KeyboardViewController::KeyboardViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::keyboard()->key(), ExamItem::keyboard()->name(), parent)
{
}

void KeyboardViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(1);
}

// Unlocked at every end of the test: a verdict, the time-out, a stop, leaving the page.
void KeyboardViewController::stopTesting()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(0);
    ExamScreenFrame::stopTesting();
}
