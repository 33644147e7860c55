#include "exams/ports/map_view_controller.h"

#include "app/exam_item.h"

MapViewController::MapViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::location()->key(), ExamItem::location()->name(), parent)
{
}
