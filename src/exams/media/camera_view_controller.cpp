#include "exams/media/camera_view_controller.h"

#include "app/exam_item.h"

CameraViewController::CameraViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::camera()->key(), ExamItem::camera()->name(), parent)
{
}
