#include "exams/media/headphone_view_controller.h"

#include "app/exam_item.h"

HeadphoneViewController::HeadphoneViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::headphone()->key(), ExamItem::headphone()->name(), parent)
{
}
