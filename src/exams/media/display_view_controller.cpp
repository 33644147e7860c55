#include "exams/media/display_view_controller.h"

#include "app/exam_item.h"

DisplayViewController::DisplayViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::display()->key(), ExamItem::display()->name(), parent)
{
}
