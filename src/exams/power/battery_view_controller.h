#pragma once
// The test screen of the battery-health exam, built on the base test screen. Its test (the
// battery report against the health and cycle thresholds) is not in the program yet: the Start
// button stays disabled.
#include "shell/test_view_controller.h"

class BatteryViewController : public TestViewController
{
    Q_OBJECT
public:
    explicit BatteryViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
};
