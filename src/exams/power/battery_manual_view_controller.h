#pragma once
// The test screen of the battery report judged by the operator (factory mode): the battery
// report's table, read once when the screen is made, shown and its measured extras uploaded at
// every appearance; the operator passes or fails the battery with Pass and Fail. The countdown's
// end moves on to the next exam without a verdict, whether or not an auto run goes on.
#include "exams/exam_screen_frame.h"

#include <memory>

class QLabel;
class QTableWidget;
class ZVSystemKitBatteryReport;

class BatteryManualViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BatteryManualViewController(QWidget *parent = nullptr);
    ~BatteryManualViewController() override;

    void initializeObjects() override;
    void prepareForTest() override;
    void timeOut() override;

    // Fills the table and uploads the extras (nothing without a report).
    void updateBatteryTable();

    QTableWidget *batteryInfoTable() const { return m_table; }
    QLabel *hintLabel() const { return m_hintLabel; }
    const ZVSystemKitBatteryReport *batteryReport() const { return m_report.get(); }

private:
    QLabel *m_infoLabel = nullptr;
    QLabel *m_hintLabel = nullptr;
    QTableWidget *m_table = nullptr;
    std::unique_ptr<ZVSystemKitBatteryReport> m_report;
};
