#include "exams/ports/usb_view_controller.h"

#include "app/exam_item.h"

UsbViewController::UsbViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::usb()->key(), ExamItem::usb()->name(), parent)
{
}
