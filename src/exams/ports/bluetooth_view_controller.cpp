#include "exams/ports/bluetooth_view_controller.h"

#include "app/exam_item.h"

BluetoothViewController::BluetoothViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::bluetooth()->key(), ExamItem::bluetooth()->name(), parent)
{
}
