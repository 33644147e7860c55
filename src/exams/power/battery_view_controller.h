#pragma once
// The battery information test: the battery report in a two-column table, the measured values
// uploaded as extras each time the screen is shown, and, one second after Start, the verdict on
// the battery's health (not available when there is no report or no battery). Built on the base
// test screen directly; it has no countdown of its own.
#include "shell/test_view_controller.h"

#include <memory>

class QLabel;
class QTableWidget;
class ZVSystemKitBatteryReport;

class BatteryViewController : public TestViewController
{
    Q_OBJECT
public:
    explicit BatteryViewController(QWidget *parent = nullptr);
    ~BatteryViewController() override;

    void initializeObjects() override;
    void resetObjects() override;
    void prepareForTest() override;
    void startButtonPressed() override;
    void startTesting() override;

    // Fills the table, uploads the extras, logs them and starts observing the auto run.
    void updateBatteryTable();

    QTableWidget *batteryInfoTable() const { return m_table; }
    QLabel *hintLabel() const { return m_hintLabel; }
    const ZVSystemKitBatteryReport *batteryReport() const { return m_report.get(); }
    bool verdictPending() const { return m_verdictPending; }

private:
    void decide();

    QLabel *m_infoLabel = nullptr;
    QLabel *m_hintLabel = nullptr;
    QTableWidget *m_table = nullptr;
    std::unique_ptr<ZVSystemKitBatteryReport> m_report;
    double m_healthPassThreshold = 0;
    double m_cyclePassThreshold = 0;
    bool m_verdictPending = false;
};
