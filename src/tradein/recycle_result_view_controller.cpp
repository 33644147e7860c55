#include "tradein/recycle_result_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/api_error.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/receipt_file.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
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

// The folder itself when it is one, its links resolved (a user's own folder may be a link to
// another disk); empty when there is no such folder.
QString resolvedFolder(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() ? info.canonicalFilePath() : QString();
}

// Where the operator finds the receipt, in the order they are tried: the folder "PDF" of the
// user's Documents folder (made when missing), the Downloads folder, the home folder (a user
// without either still finds it there). Saving passes over one that is missing, a link (which
// could lead anywhere) or cannot be written.
QStringList receiptFolders()
{
    QStringList folders;
    const QString documents = resolvedFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!documents.isEmpty()) {
        QDir dir(documents);
        if (!QFileInfo(dir.filePath(QStringLiteral("PDF"))).exists())
            dir.mkdir(QStringLiteral("PDF"));
        folders << dir.filePath(QStringLiteral("PDF"));
    }
    for (const QString &folder : {resolvedFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)),
                                  resolvedFolder(QDir::homePath())})
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    return folders;
}

// Why the receipt was not saved, in the operator's words, naming the folder where it stopped.
QString notSavedReason(const ReceiptFile::Saved &saved)
{
    const QString folder = QDir::toNativeSeparators(saved.folder);
    switch (saved.failure) {
    case ReceiptFile::Failure::NotWritable:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NOT_WRITABLE").arg(folder);
    case ReceiptFile::Failure::NoSpace:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NO_SPACE").arg(folder);
    case ReceiptFile::Failure::NamesTaken:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NAMES_TAKEN").arg(folder).arg(ReceiptFile::kMaxNames);
    case ReceiptFile::Failure::NoFolder:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NO_FOLDER");
    case ReceiptFile::Failure::None:
    case ReceiptFile::Failure::WriteFailed:
        break;
    }
    return langText("LOCALIZE_TRADEIN_RECEIPT_WRITE_FAILED").arg(folder);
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

void RecycleResultViewController::pageLeft()
{
    // The step under way was dropped with the page's requests; coming back asks again.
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
    m_printCode.clear();
    forgetReceipt();
    m_busy = false;
    ReceiptStatusLabel->clear();
    RetryButton->hide();
}

void RecycleResultViewController::failed(const QString &what, const PartnerReply &reply)
{
    setBusy(false);
    ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_FAILED"));
    RetryButton->show();
    TradeInLook::reportFailedRequest(what, reply);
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
    NotificationCenter::defaultCenter().post(QStringLiteral("RecycleComplete"));
}

void RecycleResultViewController::getPrintCode()
{
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<qint64> order = app ? app->orderID() : std::nullopt;
    const std::optional<qint64> user = app ? app->userID() : std::nullopt;
    if (!order || !user) {
        logLine(QStringLiteral("getPrintCode: no trade-in order"), 3u);
        return;
    }
    if (m_busy)
        return;
    setBusy(true);
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kPrintCodePath)),
                             TradeInRules::printCodeBody(*order, *user), pageContext(),
                             [this](const PartnerReply &reply) { printCodeReplied(reply); });
}

void RecycleResultViewController::printCodeReplied(const PartnerReply &reply)
{
    if (!reply.ok) {
        failed(QStringLiteral("print code"), reply);
        return;
    }
    const std::optional<QString> code = TradeInRules::printCodeOf(reply.object);
    if (!code) {
        failed(QStringLiteral("print code"),
               RecycleData::resultIs(reply.object, 0)
                   ? PartnerReply::unreadable(reply.status, QStringLiteral("no print code in the reply"))
                   : PartnerReply::notAccepted(reply, QStringLiteral("the partner gave no print code")));
        return;
    }
    m_printCode = *code;
    setBusy(false);
    downloadPDF(*code);
}

void RecycleResultViewController::downloadPDF(const QString &printCode)
{
    if (m_busy)
        return;
    setBusy(true);
    PartnerRequest::postForm(PartnerRequest::portalUrl(QLatin1String(TradeInRules::kPrintExportPath)),
                             TradeInRules::printExportBody(printCode), pageContext(),
                             [this](QNetworkReply *reply) { receiptDownloaded(reply); });
}

void RecycleResultViewController::receiptDownloaded(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (const std::optional<PartnerReply> failure = PartnerRequest::transferFailure(TransferFacts::of(reply), data)) {
        failed(QStringLiteral("receipt download"), *failure);
        return;
    }
    if (!TradeInRules::isPdf(data)) {
        failed(QStringLiteral("receipt download"),
               PartnerReply::unreadable(status, QStringLiteral("the receipt is not a PDF document")));
        return;
    }
    const AppDelegate *app = AppDelegate::shared();
    const std::optional<qint64> order = app ? app->orderID() : std::nullopt;
    // The name the download suggests, made safe; ours when it suggests nothing usable.
    const QString name = TradeInRules::receiptFileName(
        TradeInRules::suggestedFileName(reply->rawHeader(QByteArrayLiteral("Content-Disposition"))),
        order ? QString::number(*order) : QString());
    // A new file of its own: a file of that name (the last customer's, the user's own, a link) is
    // kept, and the receipt takes a free numbered name beside it.
    const ReceiptFile::Saved saved = ReceiptFile::saveInFirst(receiptFolders(), name, data);
    if (saved.path.isEmpty()) {
        // Fetched but not saved: nothing to open, and the page and the alert say why.
        setBusy(false);
        forgetReceipt();
        const QString why = notSavedReason(saved);
        ReceiptStatusLabel->setText(langText("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED") + QLatin1Char(' ') + why);
        RetryButton->show();
        TradeInLook::reportLocalFailure(QStringLiteral("saving the receipt"), saved.error,
                                        QStringLiteral("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED"), why);
        return;
    }
    setBusy(false);
    m_receiptPath = saved.path;
    OpenReceiptButton->setEnabled(true);
    logLine(QStringLiteral("receipt saved (%1 bytes)").arg(data.size()), 1u);
    openSavedReceipt(false);
}
