#pragma once
// The battery charge test under load (factory mode): it starts only on external power (on battery
// a sheet asks to connect the adapter and nothing is recorded), puts the processor under load and,
// one second after Start, passes when the battery report made at the page's appearance holds a
// current capacity, fails otherwise. The countdown shows 30 and never counts. Pass and fail upload
// the battery samples as the discharge test does (none are taken in that second).
#include "exams/power/battery_test_view_controller.h"

class BatteryChargeTestViewController : public BatteryTestViewController
{
    Q_OBJECT
public:
    explicit BatteryChargeTestViewController(QWidget *parent = nullptr);

    void startButtonPressed() override;
    void getChargeInfo() override;
    void timerFired() override;

    // Whether any power source reports that it is charging ("Is Charging").
    static bool isMacBookCharging();
};
