#include "exams/ports/charge_port_view_controller.h"

#include "app/exam_item.h"

ChargePortViewController::ChargePortViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::chargePort()->key(), ExamItem::chargePort()->name(), parent)
{
}
