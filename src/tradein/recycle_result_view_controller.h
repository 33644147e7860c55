#pragma once
// Page 7 of the trade-in: each time it is shown it fetches the order's receipt (ReceiptFetch: the
// print code, the download, the receipt kept as a new file where the operator finds it, under the
// name the download suggests made safe, receipt-<order>.pdf when it suggests nothing usable, and
// opened). The page says while the receipt is on its way, shows where it is, opens it again on
// request (only a receipt saved since the page was shown), says so when no application opens it,
// says that it was not saved and why (no space, no folder that can be written, every name taken),
// and after a failed print code, download or save offers Retry, which repeats the step that failed.
// Finish announces the end of the trade-in ("RecycleComplete"). A receipt still on its way then is
// the ended trade-in's: it is kept and opened when it arrives (so too when the trade-in is
// abandoned). Previous, or a newer fetch, drops the one under way.
#include "tradein/tradein_page.h"

#include <QPointer>
#include <QString>

class ReceiptFetch;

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
    void pageLeft(Leaving how) override;

private:
    // A fetch of this trade-in's receipt, followed by the page, replacing the one under way; null
    // (and nothing started) without a trade-in order.
    ReceiptFetch *newFetch();
    void dropFetch();
    // The print code or the download failed: said on the page, with Retry.
    void fetchFailed();
    void setBusy(bool busy);
    // Opens the saved receipt; `asked`: by the operator's press, which a failure answers with an alert.
    void openSavedReceipt(bool asked);
    // The opening failed (no viewer, or one that failed): said on the page, and by an alert when asked.
    void openingFailed(bool asked);
    // No receipt is offered to open (none saved yet for this appearance, or its save failed).
    void forgetReceipt();

    QString m_printCode;
    QString m_receiptPath;
    QPointer<ReceiptFetch> m_fetch;
    bool m_busy = false;
    bool m_finishPressed = false;
};
