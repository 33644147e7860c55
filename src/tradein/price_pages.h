#pragma once
// Pages 1 to 3 of the trade-in: the price summary (the partner's price, the machine summary, how
// many exams did not pass, whether the exterior was checked), the price entry (the price agreed
// with the customer, read strictly: Next stays disabled until it is a valid price) and the result
// confirmation (a two-column table of the appraisal and the agreed price).
#include "tradein/tradein_page.h"

#include <QStringList>

class MachineSummaryPanel;
class QLineEdit;
class QTableWidget;

class EvaluateViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit EvaluateViewController(QWidget *parent = nullptr);
    void viewWillAppear() override;
    // The exams of the run that did not pass.
    int testStatus() const;

    QLabel *TitleLabel = nullptr;
    QLabel *PriceLabel = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *NextButton = nullptr;
    MachineSummaryPanel *summary = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;

private:
    // The exterior row: passed or not checked by the partner's result, or why it is not known.
    void showExteriorStatus();
};

class ConfirmPriceViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit ConfirmPriceViewController(QWidget *parent = nullptr);
    void NextButtonClicked();

    QLabel *TitleLabel = nullptr;
    QLineEdit *PriceTextField = nullptr;
    // Under the field while its text is not a price: the form a price takes.
    QLabel *PriceHintLabel = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *NextButton = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;

private:
    void priceEdited();
};

class ConfirmTestResultViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit ConfirmTestResultViewController(QWidget *parent = nullptr);
    void viewWillAppear() override;

    QLabel *TitleLabel = nullptr;
    QTableWidget *ResultTable = nullptr;
    QLabel *PriceLabel = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *NextButton = nullptr;
    QStringList ResultTitleArray;
    QStringList ResultInfoArray;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;

private:
    // Rows 2 to 4 (display, computer exterior, accessories) from the partner's result.
    void showExteriorRows();
};
