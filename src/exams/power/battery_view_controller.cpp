#include "exams/power/battery_view_controller.h"

#include <QPushButton>

BatteryViewController::BatteryViewController(QWidget *parent) : TestViewController(parent) {}

void BatteryViewController::initializeObjects()
{
    TestViewController::initializeObjects();
    outlets().startButton->setEnabled(false);
}
