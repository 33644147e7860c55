#pragma once
// Page 4 of the trade-in: the customer's name, address, identity number, phone, e-mail and a
// remark. Next, enabled once the first five hold text, keeps the phone number, posts the customer
// profile to the trade-in partner and shows the SMS page at once; when the partner accepts the
// profile, it asks for an SMS code to be sent to the customer.
#include "tradein/tradein_page.h"

class QLineEdit;
struct PartnerReply;

class CustomerInfoViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit CustomerInfoViewController(QWidget *parent = nullptr);

    void controlTextDidChange();
    void NextButtonClicked();
    void sendSMS();

    QLabel *TitleLabel = nullptr;
    QLineEdit *NameTF = nullptr;
    QLineEdit *AddressTF = nullptr;
    QLineEdit *IDNumberTF = nullptr;
    QLineEdit *PhoneTF = nullptr;
    QLineEdit *EmailTF = nullptr;
    QLineEdit *RemarkTF = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *NextButton = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;
    void pageLeft(Leaving how) override;

private:
    bool requiredFieldsFilled() const;
    void profileReplied(const PartnerReply &reply);
    bool m_profileRunning = false;
};
