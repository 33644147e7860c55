#pragma once
// Page 7 of the trade-in: each time it is shown it asks the trade-in partner for the order's print
// code, downloads the receipt of that code from the partner's vendor portal, keeps it where the
// operator finds it (the user's Documents/PDF folder, else Downloads, else the home folder: one
// that is missing, a link or cannot be written is passed over) under the name the download
// suggests, made safe (receipt-<order>.pdf when it suggests nothing usable), as a new file beside
// any of that name ("<name> (2).pdf", ...), and opens it, but only when the download was saved
// whole and is a PDF document. The page says while the receipt is on its way, shows where it is,
// opens it again on request (only a receipt saved since the page was shown), says so when no
// application opens it, says that it was not saved and why (no space, no folder that can be
// written, every name taken), and after a failed print code, download or save offers Retry, which
// repeats the step that failed.
// Finish announces the end of the trade-in ("RecycleComplete").
#include "tradein/tradein_page.h"

#include <QString>

class QNetworkReply;
struct PartnerReply;

class RecycleResultViewController : public TradeInPage
{
    Q_OBJECT
public:
    explicit RecycleResultViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void getPrintCode();
    void downloadPDF(const QString &printCode);
    void finishedButtonPressed();
    // Repeats the step that failed: the download when a print code is known, else the print code.
    void retry();
    // Opens the saved receipt with its default application.
    void openReceipt();

    // Where the last receipt was saved (empty until one was).
    QString receiptPath() const { return m_receiptPath; }

    QLabel *TitleLabel = nullptr;
    QLabel *RecycleProcessCompleteLabel = nullptr;
    QPushButton *PreviousButton = nullptr;
    QPushButton *FinishButton = nullptr;
    QLabel *ReceiptStatusLabel = nullptr;
    QPushButton *OpenReceiptButton = nullptr;
    QPushButton *RetryButton = nullptr;

protected:
    void viewDidLoad() override;
    void clearTradeIn() override;
    void pageLeft() override;

private:
    void printCodeReplied(const PartnerReply &reply);
    void receiptDownloaded(QNetworkReply *reply);
    void failed(const QString &what, const PartnerReply &reply);
    void setBusy(bool busy);
    // Opens the saved receipt; `asked`: by the operator's press, which a failure answers with an alert.
    void openSavedReceipt(bool asked);
    // The opening failed (no viewer, or one that failed): said on the page, and by an alert when asked.
    void openingFailed(bool asked);
    // No receipt is offered to open (none saved yet for this appearance, or its save failed).
    void forgetReceipt();

    QString m_printCode;
    QString m_receiptPath;
    bool m_busy = false;
};
