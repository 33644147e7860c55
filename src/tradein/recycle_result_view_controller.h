#pragma once
// Page 7 of the trade-in: each time it is shown it asks the trade-in partner for the order's print
// code, downloads the receipt of that code from the partner's vendor portal, keeps it under a file
// name of ours ending in .pdf in a private temporary folder and opens it, but only when the
// download was saved whole and is a PDF document. Finish announces the end of the trade-in
// ("RecycleComplete").
#include "tradein/tradein_page.h"

#include <QString>

#include <memory>

class QNetworkReply;
class QTemporaryDir;
struct PartnerReply;

class RecycleResultViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit RecycleResultViewController(QWidget *parent = nullptr);
    ~RecycleResultViewController() override;

    void viewWillAppear() override;
    void getPrintCode();
    void downloadPDF(const QString &printCode);
    void finishedButtonPressed();

    // Where the last receipt was saved (empty until one was).
    QString receiptPath() const { return m_receiptPath; }

    QLabel *TitleLabel = nullptr;
    QLabel *RecycleProcessCompleteLabel = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *FinishButton = nullptr;

protected:
    void viewDidLoad() override;

private:
    void printCodeReplied(const PartnerReply &reply);
    void receiptDownloaded(QNetworkReply *reply);
    QString receiptFolder();

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_receiptPath;
};
