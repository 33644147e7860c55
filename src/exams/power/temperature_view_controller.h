#pragma once
// The test screen of the temperature rise under load. While shown it refreshes, once a second, a
// table of the machine's temperature sensors (read on a worker thread, applied here) with a chart
// of the CPU temperature, and samples the CPU usage into a second chart. Start puts the processor
// under load; the test passes once the CPU temperature has risen more than 5 °C over its start,
// within 60 seconds. A start at 80 °C or more is not tested: a warning, then the next screen.
// Its own departures: the countdown starts from the shared start second and becomes 60 once the
// load starts (a key press then restores 60); the time-out keeps the end temperature before it
// fails.
#include "exams/power/chip_family.h"
#include "exams/power/rolling_chart.h"
#include "exams/power/temperature_rules.h"
#include "exams/power/thermal_screen_frame.h"

#include <QFutureWatcher>
#include <QVariantMap>
#include <memory>
#include <optional>

class CpuUsageSampler;
class QTableWidget;
class SMCInterface;

class TemperatureViewController : public ThermalScreenFrame
{
    Q_OBJECT
public:
    explicit TemperatureViewController(QWidget *parent = nullptr);
    ~TemperatureViewController() override;

    void initializeObjects() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void startTesting() override;
    void stopTesting() override;
    // The shared start second until the load starts, then the screen's own 60.
    int countDownTime() const override;
    void timeOut() override;

    // One sensor refresh: read on a worker thread, then applied here.
    void updateInfo() override;
    // The pass check, once a second while shown.
    void checkPassCondition() override;
    // Takes the start value and starts the load.
    void StressCpuButtonPressed();
    void addCPUTemperatureDataAndUpdateDiagram(double celsius);
    // What the main thread does with a finished refresh, and with a CPU usage sample.
    void applyRefresh(const TemperatureRules::SensorRefresh &refresh);
    void addUsage(double usage);

    // What the screen shows and keeps (for the tests and the benchmark).
    const RollingSeries &cpuTemperatures() const { return m_cpuTemp; }
    const RollingSeries &cpuUsages() const { return m_cpuUsage; }
    std::optional<double> currentTemperature() const { return m_currentTemperature; }
    double startTemperature() const { return m_startTemperature; }
    RollingChart *temperatureChart() const { return m_tempChart; }
    RollingChart *usageChart() const { return m_usageChart; }
    QTableWidget *temperatureTable() const { return m_table; }
    CpuUsageSampler *sampler() const { return m_sampler; }
    bool refreshInFlight() const;

private:
    void stopForHighStart();
    void fillTable();

    ChipFamily m_family = ChipFamily::None;
    bool m_appleProcessor = false;
    bool m_hasPeciCpu = false;
    std::optional<bool> m_hasCpuSource; // unknown until the first refresh
    QList<TemperatureRules::SensorRow> m_sensorValue;
    RollingSeries m_cpuTemp;
    RollingSeries m_cpuUsage;
    std::optional<double> m_currentTemperature;
    double m_startTemperature = TemperatureRules::kNoRun;
    bool m_shown = false;
    bool m_loadStarted = false;

    std::shared_ptr<SMCInterface> m_sensorInterface;
    CpuUsageSampler *m_sampler = nullptr;
    QList<QFutureWatcher<TemperatureRules::SensorRefresh> *> m_refreshes;
    QTableWidget *m_table = nullptr;
    RollingChart *m_tempChart = nullptr;
    RollingChart *m_usageChart = nullptr;
};
