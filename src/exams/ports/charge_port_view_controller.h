#pragma once
// The test screen of the charge port: after a notice asks for the charger, it polls the power
// sources every 0.3 s and passes as soon as they report unlimited remaining time (the machine runs
// on external power), first sending a test log with the adapter's details when there are any.
// While on battery it shows the time left.
#include "exams/exam_screen_frame.h"

class QLabel;
class QLineEdit;
class SeamTimer;

class ChargePortViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 300;
    static constexpr int kSecondsAfterNotice = 15;

    explicit ChargePortViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void startTesting() override;
    void stopTesting() override;

    // One poll of the power sources.
    void getChargeInfo();
    // The status text for a remaining-time estimate (seconds, or -2.0 unlimited, -1.0 unknown).
    static QString statusText(double estimate);
    // The adapter's power ("30 W") where its details give it, else "".
    static QString adapterPowerText(const std::optional<QVariantMap> &adapterDetails);

    QLineEdit *chargePortStatusLabel() const { return m_statusLabel; }
    QLabel *adapterPowerLabel() const { return m_powerLabel; }
    QPushButton *notAvailableButton() const { return m_notAvailableButton; }
    bool isPolling() const;

private:
    void sendTestLog(const QVariantMap &adapterDetails);

    QLineEdit *m_statusLabel = nullptr;
    QLabel *m_powerLabel = nullptr;
    QPushButton *m_notAvailableButton = nullptr;
    SeamTimer *m_detectTimer = nullptr;
};
