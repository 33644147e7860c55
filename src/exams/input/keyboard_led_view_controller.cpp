#include "exams/input/keyboard_led_view_controller.h"

#include "app/exam_item.h"

KeyboardLedViewController::KeyboardLedViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::keyboardLed()->key(), ExamItem::keyboardLed()->name(), parent)
{
}
