#include "exams/input/touch_id_view_controller.h"

#include "app/exam_item.h"

TouchIdViewController::TouchIdViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchID()->key(), ExamItem::touchID()->name(), parent)
{
}
