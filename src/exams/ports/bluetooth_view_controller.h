#pragma once
// The test screen of the Bluetooth.
#include "exams/exam_screen_frame.h"

class BluetoothViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BluetoothViewController(QWidget *parent = nullptr);
};
