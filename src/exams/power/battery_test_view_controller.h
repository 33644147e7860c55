#pragma once
// The battery discharge test (factory mode): once started it needs a battery charged above 80 %
// on battery power (a sheet asks to charge, or to unplug the adapter, until it is so), then puts
// the processor under load for 300 seconds, samples the battery every 3 seconds, and judges the
// share of the maximum capacity used: 10 points or less pass, more fail, no sample fails. The
// countdown starts with the load; the samples start empty at each Start. Pass and fail upload the
// samples as the test log. The battery charge test under load builds on this screen.
#include "exams/exam_screen_frame.h"
#include "exams/power/cpu_load.h"

#include <QDateTime>
#include <QVariantList>

#include <memory>
#include <optional>

class QLabel;
class SeamTimer;
class ZVSystemKitBatteryReport;

class BatteryTestViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryTestViewController(QWidget *parent = nullptr);
    ~BatteryTestViewController() override;

    void initializeObjects() override;
    void resetObjects() override;
    void viewWillDisappear() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;
    void testFinished() override;
    int countDownTime() const override { return m_testDuration; }

    // The power check before the load (the discharge's sheets); the charge test only starts the load.
    virtual void getChargeInfo();
    // Starts the load and the sampling (ends the load when no test runs).
    void StressCpuButtonPressed();
    // One battery sample.
    void checkPassCondition();

    QVariantList testLogArray() const { return m_samples; }
    std::optional<qint64> startCapacity() const { return m_startCapacity; }
    bool isSampling() const;
    const ZVSystemKitBatteryReport *batteryReport() const { return m_report.get(); }
    // The value fields: capacity, current, voltage, temperature.
    QList<QLabel *> valueLabels() const { return m_values; }
    QLabel *statusLabel() const { return m_status; }

protected:
    struct Setup
    {
        QString examKey, name;
        int testDuration = 0;
        int sampleMs = 0;
        CpuLoad::Screen loadScreen = CpuLoad::Screen::BatteryDischarge;
    };
    BatteryTestViewController(const Setup &setup, QWidget *parent);

private:
    void showValues();
    void showUnplugSheet();
    void showChargeSheet();

    int m_testDuration = 0;
    int m_sampleMs = 0;
    CpuLoad::Screen m_loadScreen = CpuLoad::Screen::BatteryDischarge;
    std::unique_ptr<ZVSystemKitBatteryReport> m_report;
    QVariantList m_samples;
    std::optional<qint64> m_startCapacity;
    QDateTime m_startDate;
    bool m_initial = false;
    SeamTimer *m_checkTimer = nullptr;
    QLabel *m_status = nullptr;
    QList<QLabel *> m_values;
};
