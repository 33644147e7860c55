#include "exams/ports/thunderbolt_view_controller.h"

#include "app/exam_item.h"

ThunderboltViewController::ThunderboltViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::thunderbolt()->key(), ExamItem::thunderbolt()->name(), parent)
{
}
