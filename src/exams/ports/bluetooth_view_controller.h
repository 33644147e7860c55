#pragma once
// The test screen of the Bluetooth: a test switches the controller on when it is off, runs a
// 14-second device inquiry and adds, every second, the paired devices that are connected; the
// names go into one list that the table shows. The test passes when a device is added while it
// runs; the countdown fails it. The controller's power state from before the test comes back
// when the test ends or the page is left.
#include "exams/exam_screen_frame.h"

class BluetoothInfo;
class QLabel;
class QProgressBar;
class QTableWidget;

class BluetoothViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit BluetoothViewController(QWidget *parent = nullptr);
    ~BluetoothViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void startButtonPressed() override;
    void startTesting() override;
    void stopTesting() override;
    void timerFired() override;

    // Notification handlers.
    void updateBluetoothTable(const QVariantMap &userInfo = {});
    void StartSpinning();
    void StopSpinning();

    QTableWidget *bluetoothTableView() const { return m_table; }
    QProgressBar *spinningIndicator() const { return m_spinner; }
    QLabel *hintLabel() const { return m_hintLabel; }
    BluetoothInfo *bluetoothInfo() const { return m_bluetoothInfo.get(); }

private:
    void restorePowerState();

    QLabel *m_hintLabel = nullptr;
    QTableWidget *m_table = nullptr;
    QProgressBar *m_spinner = nullptr;
    std::unique_ptr<BluetoothInfo> m_bluetoothInfo;
    // The controller was off before this test switched it on.
    bool m_poweredOnByTest = false;
};
