#include "exams/ports/hdmi_view_controller.h"

#include "app/exam_item.h"

HdmiViewController::HdmiViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::hdmi()->key(), ExamItem::hdmi()->name(), parent)
{
}
