#include "exams/input/touch_pad_view_controller.h"

#include "app/app_delegate.h"
#include "app/exam_item.h"

TouchPadViewController::TouchPadViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchPad()->key(), ExamItem::touchPad()->name(), parent)
{
}

void TouchPadViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(1);
}

// Unlocked at every end of the test: a verdict, the time-out, a stop, leaving the page.
void TouchPadViewController::stopTesting()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(0);
    ExamScreenFrame::stopTesting();
}
