#include "exams/input/touch_bar_view_controller.h"

#include "app/exam_item.h"

TouchBarViewController::TouchBarViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchBar()->key(), ExamItem::touchBar()->name(), parent)
{
}
