/*
 * Builds the left-click test screen, a plain exam frame under the left-click item's key and name.
 */
#include "exams/input/left_click_view_controller.h"

#include "app/exam_item.h"

LeftClickViewController::LeftClickViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::leftClick()->key(), ExamItem::leftClick()->name(), parent)
{
}
