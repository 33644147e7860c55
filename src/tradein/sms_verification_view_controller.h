#pragma once
// Page 5 of the trade-in: the operator types the code the customer received by SMS. Next sends it
// for checking: an accepted code leads to the ID photo page, a refused one brings an alert. Resend
// asks for a new code; it is enabled at the end of a 60-second countdown that starts each time
// the page is shown and after each Resend, and at once when a Resend fails (no code was sent).
// While a request for a code is under way Next waits for its answer: a code typed before the
// partner has sent the new one (an earlier code, still in the field) is never checked ahead of it.
#include "tradein/tradein_page.h"

#include <optional>

class QLineEdit;
class SeamTimer;
struct PartnerReply;

class SMSVerificationViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit SMSVerificationViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void viewDidAppear() override;
    void startTimer();
    void timerFired();
    void resendSMS();
    void controlTextDidChange();
    void NextButtonClicked();

    int currSecond() const { return m_currSecond; }

    // The customer details page's first request for the code: under way, then answered: a code
    // sent, or none on its way (the page then offers Resend at once instead of a wait).
    static void firstCodeRequested();
    static void firstCodeAnswered(bool sent);
    // What a failed request for a code is told as, wherever its answer arrives: "The SMS code
    // could not be sent: ..."; and the failure an answer to such a request means (nothing when a
    // code was sent).
    static constexpr const char *kCodeNotSentKey = "LOCALIZE_PARTNER_SMS_CODE_NOT_SENT";
    static std::optional<PartnerReply> codeRequestFailure(const PartnerReply &reply);

    QLabel *TitleLabel = nullptr;
    QLabel *hintLabel = nullptr;
    QLabel *phoneNumberLabel = nullptr;
    QLabel *CountDownLabel = nullptr;
    QLineEdit *SMSCodeTF = nullptr;
    QPushButton *ResendSMSButton = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *NextButton = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;
    void pageLeft(Leaving how) override;

private:
    void verifyReplied(const PartnerReply &reply);
    std::optional<PartnerReply> resendReplied(const PartnerReply &reply);
    // The countdown is over: Resend enabled, the label at 0.
    void endCountdown();
    // "Phone number: <the customer's number>".
    void showPhoneNumber();

    SeamTimer *m_smsTimer = nullptr;
    int m_currSecond = 60;
    bool m_verifying = false;
    bool m_phoneShown = false;
};
