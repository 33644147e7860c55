#include "exams/ports/network_view_controller.h"

#include "app/exam_item.h"

NetworkViewController::NetworkViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::wifi()->key(), ExamItem::wifi()->name(), parent)
{
}
