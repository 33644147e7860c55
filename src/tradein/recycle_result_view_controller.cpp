#include "tradein/recycle_result_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "tradein/receipt_fetch.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char *key)
{
    return CustomUtil::localizedString(QLatin1String(key));
}

QString langText(const char *key)
{
    return CustomUtil::langStr(QLatin1String(key));
}

void logLine(const QString &line, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(line, level);
}

} // namespace

RecycleResultViewController::RecycleResultViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    RecycleProcessCompleteLabel = new QLabel(this);
    RecycleProcessCompleteLabel->setObjectName(QStringLiteral("RecycleProcessCompleteLabel"));
    RecycleProcessCompleteLabel->setWordWrap(true);
    ReceiptStatusLabel = new QLabel(this);
    ReceiptStatusLabel->setObjectName(QStringLiteral("ReceiptStatusLabel"));
    ReceiptStatusLabel->setWordWrap(true);
    ReceiptStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OpenReceiptButton = new QPushButton(this);
    OpenReceiptButton->setObjectName(QStringLiteral("OpenReceiptButton"));
    OpenReceiptButton->setEnabled(false);
    RetryButton = new QPushButton(this);
    RetryButton->setObjectName(QStringLiteral("RetryButton"));
    RetryButton->hide();
    auto *receiptRow = new QHBoxLayout;
    receiptRow->addWidget(ReceiptStatusLabel, 1);
    receiptRow->addWidget(OpenReceiptButton);
    receiptRow->addWidget(RetryButton);
    layout->addWidget(TitleLabel);
    layout->addWidget(RecycleProcessCompleteLabel);
    layout->addLayout(receiptRow);
    TradeInLook::addPageButtons(this, layout, PreviousButton, FinishButton, 6, QStringLiteral("FinishButton"), QStringLiteral("RecycleFinish"));
}


void RecycleResultViewController::viewDidLoad()
{
    TitleLabel->setText(text("RecycleAgreement"));
    RecycleProcessCompleteLabel->setText(text("RecycleProcessFinished"));
    connect(FinishButton, &QPushButton::clicked, this, &RecycleResultViewController::finishedButtonPressed);
    OpenReceiptButton->setText(langText("LOCALIZE_TRADEIN_RECEIPT_OPEN"));
    connect(OpenReceiptButton, &QPushButton::clicked, this, &RecycleResultViewController::openReceipt);
    RetryButton->setText(langText("LOCALIZE_COMMON_RETRY"));
    connect(RetryButton, &QPushButton::clicked, this, &RecycleResultViewController::retry);
}

void RecycleResultViewController::viewWillAppear()
{
    // A new appearance follows a new upload: its print code and its receipt are asked for afresh,
    // and an earlier receipt is no longer offered.
    m_printCode.clear();
    forgetReceipt();
    getPrintCode();
}

void RecycleResultViewController::forgetReceipt()
{
    m_receiptPath.clear();
    OpenReceiptButton->setEnabled(false);
}

void RecycleResultViewController::pageLeft(Leaving how)
{
    // Previous: the receipt of this appearance is no longer awaited (the next one fetches its own).
    // The shell showing another page leaves it on its way: it belongs to the trade-in.
    if (how == Leaving::ForAnotherPage)
        dropFetch();
}

void RecycleResultViewController::dropFetch()
{
    delete m_fetch.data();
    m_fetch = nullptr;
    m_busy = false;
}

void RecycleResultViewController::retry()
{
    if (m_printCode.isEmpty())
        getPrintCode();
    else
        downloadPDF(m_printCode);
}

void RecycleResultViewController::setBusy(bool busy)
{
    m_busy = busy;
    if (!busy)
        return;
    // Until the receipt is here (or a step fails) the page says it is on its way.
    RetryButton->hide();
    ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_FETCHING"));
}

void RecycleResultViewController::clearTradeIn()
{
    // A receipt on its way is the ended trade-in's own: it is still kept and opened when it comes,
    // without this page, which now waits for the next customer.
    if (m_fetch) {
        m_fetch->outliveTradeIn(m_finishPressed);
        m_fetch = nullptr;
    }
    m_finishPressed = false;
    m_printCode.clear();
    forgetReceipt();
    m_busy = false;
    ReceiptStatusLabel->clear();
    RetryButton->hide();
}

void RecycleResultViewController::fetchFailed()
{
    setBusy(false);
    ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_FAILED"));
    RetryButton->show();
}

void RecycleResultViewController::openReceipt()
{
    openSavedReceipt(true);
}

void RecycleResultViewController::openSavedReceipt(bool asked)
{
    if (m_receiptPath.isEmpty())
        return;
    const QString path = m_receiptPath;
    ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_SAVED").arg(QDir::toNativeSeparators(path)));
    LaunchAlerts::openFile(path, [page = QPointer<RecycleResultViewController>(this), path, asked](bool opened) {
        // Told only while the page still shows that receipt (not after the trade-in ended).
        if (page && page->m_receiptPath == path && !opened)
            page->openingFailed(asked);
    });
}

void RecycleResultViewController::openingFailed(bool asked)
{
    const QString shown = QDir::toNativeSeparators(m_receiptPath);
    logLine(QStringLiteral("the receipt could not be opened"), 2u);
    ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_OPEN_FAILED").arg(shown));
    if (!asked)
        return;
    // The operator pressed Open Receipt: the answer is an alert, not a line that may read as before.
    AlertSpec alert{langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER"),
                    langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO").arg(shown),
                    {langText("LOCALIZE_COMMON_OK")}, false};
    alert.plainText = true;
    LaunchAlerts::runModal(alert);
}

void RecycleResultViewController::finishedButtonPressed()
{
    // The trade-in ends with this post: a receipt still on its way is fetched to its end.
    m_finishPressed = true;
    NotificationCenter::defaultCenter().post(QStringLiteral("RecycleComplete"));
    m_finishPressed = false;
}

ReceiptFetch *RecycleResultViewController::newFetch()
{
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<qint64> order = app ? app->orderID() : std::nullopt;
    const std::optional<qint64> user = app ? app->userID() : std::nullopt;
    if (!order || !user) {
        logLine(QStringLiteral("receipt: no trade-in order"), 3u);
        return nullptr;
    }
    // A newer fetch replaces one under way: only the receipt of the latest is awaited.
    dropFetch();
    ReceiptFetch::Watcher watcher;
    watcher.printCodeKnown = [this](const QString &code) { m_printCode = code; };
    watcher.failed = [this] {
        m_fetch = nullptr;
        fetchFailed();
    };
    watcher.notSaved = [this](const QString &why) {
        m_fetch = nullptr;
        setBusy(false);
        forgetReceipt();
        ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED") + QLatin1Char(' ') + why);
        RetryButton->show();
    };
    watcher.saved = [this](const QString &path) {
        m_fetch = nullptr;
        setBusy(false);
        m_receiptPath = path;
        OpenReceiptButton->setEnabled(true);
        openSavedReceipt(false);
    };
    m_fetch = new ReceiptFetch(*order, *user, std::move(watcher), this);
    setBusy(true);
    return m_fetch;
}

void RecycleResultViewController::getPrintCode()
{
    if (m_busy)
        return;
    if (ReceiptFetch *fetch = newFetch())
        fetch->fetchPrintCode();
}

void RecycleResultViewController::downloadPDF(const QString &printCode)
{
    if (m_busy)
        return;
    if (ReceiptFetch *fetch = newFetch())
        fetch->download(printCode);
}
