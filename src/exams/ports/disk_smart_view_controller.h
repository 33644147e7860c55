#pragma once
// The test screen of the disk SMART exam: judges the SMART status the hardware probes collected
// at launch, one second after the test starts.
#include "shell/test_view_controller.h"

class QLineEdit;
class QTableWidget;

class DiskSmartViewController : public TestViewController
{
    Q_OBJECT
public:
    explicit DiskSmartViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void resetObjects() override;
    void prepareForTest() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;

    // Reads the SMART status and records the verdict.
    void testSMART();

    QLineEdit *smartStatusLabel() const { return m_smartStatusLabel; }
    // One row per disk that reported a status: its name, its status and, once judged, its mark.
    QTableWidget *diskTable() const { return m_diskTable; }

private:
    // Lists the disks with their statuses; `judged` adds each disk's mark.
    void showDisks(bool judged);

    QLineEdit *m_smartStatusLabel;
    QTableWidget *m_diskTable;
    SeamTimer *m_pendingVerdict;
};
