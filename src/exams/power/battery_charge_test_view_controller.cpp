/*
 * The charge test reuses the battery test screen with the charge key, duration, sample rate and
 * load screen. It adds a power check before Start and a one-time decision on the first timer tick.
 */
#include "exams/power/battery_charge_test_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/power/battery_load_rules.h"
#include "platform/power_sources.h"
#include "probes/battery_report.h"

#include <QMessageBox>
#include <QtDebug>

BatteryChargeTestViewController::BatteryChargeTestViewController(QWidget *parent)
    : BatteryTestViewController(Setup{ExamItem::batteryChargeTest()->key(), ExamItem::batteryChargeTest()->name(),
                                      BatteryLoadRules::kChargeDuration, BatteryLoadRules::kChargeSampleMs,
                                      CpuLoad::Screen::BatteryCharge},
                                parent)
{
    CycleOptions &cycle = cycleOptions();
    // These log lines are written by the base class at each step of the cycle.
    cycle.appearLog = QStringLiteral("BatteryChargeTest View Did Appear");
    cycle.doneLog = QStringLiteral("BatteryChargeTest Done");
    cycle.failLog = QStringLiteral("BatteryChargeTest Failed");
}

bool BatteryChargeTestViewController::isMacBookCharging()
{
    for (const QVariantMap &source : platform::powerSources().powerSourceDescriptions()) {
        const QVariant charging = source.value(QStringLiteral("Is Charging"));
        // Only a real boolean true counts; a missing key or a value of another type is not
        // charging.
        if (charging.typeId() == QMetaType::Bool && charging.toBool())
            return true;
    }
    return false;
}

void BatteryChargeTestViewController::startButtonPressed()
{
    // The power check runs only when starting; a press during a test goes straight to the base
    // class.
    if (!isTesting()) {
        const double estimate = platform::powerSources().timeRemainingEstimate();
        qInfo().noquote() << QString::asprintf("timeRemaining :%f", estimate);
        qInfo().noquote() << QStringLiteral("this charge is :%1").arg(isMacBookCharging() ? QStringLiteral("YES") : QStringLiteral("NO"));
        if (!BatteryLoadRules::onExternalPower(estimate)) {
            // Not started: nothing is recorded until the adapter is connected.
            QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_WARN_MESSAGE")), {}, {});
            // Closing the sheet resets the shown countdown to its full time.
            presentSheet(sheet, [this](int) { setCurrentCountDownTime(countDownTime()); });
            return;
        }
    }
    BatteryTestViewController::startButtonPressed();
}

void BatteryChargeTestViewController::getChargeInfo()
{
    platform::powerSources().timeRemainingEstimate(); // read, not judged: Start has checked the power
    // Getting the charge info while a test runs starts the processor load.
    if (isTesting())
        StressCpuButtonPressed();
}

void BatteryChargeTestViewController::timerFired()
{
    // No countdown: the first tick after Start decides, once.
    stopCountDownTimer();
    if (!isTesting())
        return;
    // A missing report, or one without a current capacity, fails.
    if (batteryReport() && batteryReport()->currentCapacity())
        DoneButtonPressed();
    else
        FailButtonPressed();
}
