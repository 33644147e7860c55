#include "exams/ports/sd_card_view_controller.h"

#include "app/exam_item.h"

SdCardViewController::SdCardViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::sdCard()->key(), ExamItem::sdCard()->name(), parent)
{
}
