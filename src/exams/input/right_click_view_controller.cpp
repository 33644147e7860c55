/*
 * Builds the right-click test screen, a plain exam frame under the right-click item's key and
 * name.
 */
#include "exams/input/right_click_view_controller.h"

#include "app/exam_item.h"

RightClickViewController::RightClickViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::rightClick()->key(), ExamItem::rightClick()->name(), parent)
{
}
