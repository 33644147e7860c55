#pragma once
// The test screen of the disk SMART exam: judges the SMART status the hardware probes collected
// at launch, one second after the test starts.
#include "shell/test_view_controller.h"

class QLineEdit;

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

private:
    QLineEdit *m_smartStatusLabel;
    SeamTimer *m_pendingVerdict;
};
