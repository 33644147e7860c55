#pragma once
// Page 0 of the trade-in: the machine summary and the shop's store code. Start sends the code with
// the machine facts and the exam summary to the trade-in partner; a refused code brings an alert
// and an empty field, an accepted one stores the partner's order, user and price and shows the
// price summary. Start stays disabled while its request runs.
#include "tradein/tradein_page.h"

class MachineSummaryPanel;
class QLineEdit;
struct PartnerReply;

class RecycleviewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit RecycleviewController(QWidget *parent = nullptr);

    void startButtonClicked();
    void postStoreCode();
    // Paints Start for "Start"; every status word is logged.
    void SetStatusForButton(QPushButton *button, const QString &status);

    QLabel *TitleTextField = nullptr;
    QLineEdit *StoreCodeField = nullptr;
    QLabel *StoreCodeLabel = nullptr;
    QPushButton *StartButton = nullptr;
    MachineSummaryPanel *summary = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;
    void pageLeft(Leaving how) override;

private:
    void storeCodeReplied(const PartnerReply &reply);
    // The store code alert, with the partner's reason below it when it gave one.
    void showStoreCodeAlert(const QString &partnerReason = QString());
};
