#include "tradein/receipt_fetch.h"

#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "service/api_error.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_page.h"
#include "tradein/tradein_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

namespace {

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

} // namespace

ReceiptFetch::ReceiptFetch(qint64 order, qint64 user, Watcher watcher, QObject *parent)
    : QObject(parent), m_order(QString::number(order)), m_orderId(order), m_user(user), m_watcher(std::move(watcher))
{
}

QStringList ReceiptFetch::receiptFolders()
{
    // The folder "PDF" of the user's Documents folder (made when missing), the Downloads folder, the
    // home folder (a user without either still finds it there). Saving passes over one that is
    // missing, a link (which could lead anywhere) or cannot be written.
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

QString ReceiptFetch::notSavedReason(const ReceiptFile::Saved &saved)
{
    const QString folder = QDir::toNativeSeparators(saved.folder);
    switch (saved.failure) {
    case ReceiptFile::Failure::NotWritable:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NOT_WRITABLE").arg(folder);
    case ReceiptFile::Failure::NoSpace:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NO_SPACE").arg(folder);
    case ReceiptFile::Failure::NamesTaken:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NAMES_TAKEN").arg(folder).arg(ReceiptFile::kNumberedNames);
    case ReceiptFile::Failure::NoFolder:
        return langText("LOCALIZE_TRADEIN_RECEIPT_NO_FOLDER");
    case ReceiptFile::Failure::None:
    case ReceiptFile::Failure::WriteFailed:
        break;
    }
    return langText("LOCALIZE_TRADEIN_RECEIPT_WRITE_FAILED").arg(folder);
}

void ReceiptFetch::outliveTradeIn(bool finished)
{
    m_watched = false;
    m_watcher = {};
    m_mayRequest = finished;
}

void ReceiptFetch::finish()
{
    m_watcher = {};
    deleteLater();
}

bool ReceiptFetch::tellEnded(const QString &order, AlertSpec alert, Remedy remedy)
{
    // By now the page may show another customer's trade-in: the alert says whose receipt it is.
    alert.message = langText(kEndedTradeInKey).arg(order, alert.message);
    const char *line = nullptr;
    switch (remedy) {
    case Remedy::FetchAgain:
        line = "LOCALIZE_TRADEIN_RECEIPT_FETCH_AGAIN";
        break;
    case Remedy::SaveAgain:
        line = "LOCALIZE_TRADEIN_RECEIPT_LAST_CHANCE";
        break;
    case Remedy::FromPortal:
        line = "LOCALIZE_TRADEIN_RECEIPT_FROM_PORTAL";
        break;
    case Remedy::Nothing:
        break;
    }
    if (line)
        alert.informative += (alert.informative.isEmpty() ? QString() : QStringLiteral("\n")) + langText(line);
    const bool retry = remedy == Remedy::FetchAgain || remedy == Remedy::SaveAgain;
    if (retry) {
        alert.buttons = {langText("LOCALIZE_COMMON_RETRY"), langText("LOCALIZE_COMMON_CANCEL")};
        alert.escapeButton = 1;
    } else {
        alert.buttons = {langText("LOCALIZE_COMMON_OK")};
        alert.escapeButton = -1;
    }
    alert.plainText = true;
    return LaunchAlerts::runModal(alert) == LaunchAlerts::kFirstButton && retry;
}

bool ReceiptFetch::tell(AlertSpec alert, Remedy remedy)
{
    if (m_watched) {
        // The page says it too, and offers its own Retry.
        finish();
        LaunchAlerts::runModal(alert);
        return false;
    }
    // The fetch is held while the alert is open: Retry goes on with it. The program's end may
    // take it meanwhile.
    const QPointer<ReceiptFetch> self(this);
    const bool retry = tellEnded(m_order, std::move(alert), remedy);
    if (!self)
        return false;
    if (!retry) {
        if (remedy == Remedy::FetchAgain || remedy == Remedy::SaveAgain)
            logLine(QStringLiteral("the receipt of an ended trade-in was left without a retry"), 2u);
        finish();
    }
    return retry;
}

void ReceiptFetch::fetchAgain()
{
    if (m_printCode.isEmpty())
        fetchPrintCode();
    else
        download(m_printCode);
}

void ReceiptFetch::fetchPrintCode()
{
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kPrintCodePath)),
                             TradeInRules::printCodeBody(m_orderId, m_user), this,
                             [this](const PartnerReply &reply) { printCodeReplied(reply); });
}

void ReceiptFetch::printCodeReplied(const PartnerReply &reply)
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
    if (!m_mayRequest) {
        // The operator abandoned the trade-in, and was told that nothing more goes to the partner.
        logLine(QStringLiteral("the receipt was not downloaded: the trade-in was abandoned"), 2u);
        finish();
        return;
    }
    m_printCode = *code;
    if (m_watcher.printCodeKnown)
        m_watcher.printCodeKnown(*code);
    download(*code);
}

void ReceiptFetch::download(const QString &printCode)
{
    m_printCode = printCode;
    PartnerRequest::postForm(PartnerRequest::portalUrl(QLatin1String(TradeInRules::kPrintExportPath)),
                             TradeInRules::printExportBody(printCode), this,
                             [this](QNetworkReply *reply) { receiptDownloaded(reply); });
}

void ReceiptFetch::receiptDownloaded(QNetworkReply *reply)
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
    // The name the download suggests, made safe; ours when it suggests nothing usable.
    keep(TradeInRules::receiptFileName(
             TradeInRules::suggestedFileName(reply->rawHeader(QByteArrayLiteral("Content-Disposition"))), m_order),
         data);
}

void ReceiptFetch::failed(const QString &what, const PartnerReply &reply)
{
    if (m_watcher.failed)
        m_watcher.failed();
    AlertSpec alert = TradeInLook::failedRequestAlertAbout(langText(kNotFetchedKey), what, reply);
    Remedy remedy = Remedy::FetchAgain;
    if (!m_watched) {
        logLine(QStringLiteral("the receipt of an ended trade-in was not fetched"), 2u);
        if (!m_mayRequest) {
            // Abandoned: nothing more goes to the partner, so the advice to try again does not
            // hold; a reason the partner gave stays.
            remedy = Remedy::FromPortal;
            if (reply.partnerMessage.isEmpty())
                alert.informative.clear();
        }
    }
    if (tell(std::move(alert), remedy))
        fetchAgain();
}

void ReceiptFetch::keep(const QString &name, const QByteArray &data)
{
    // A new file of its own: a file of that name (the last customer's, the user's own, a link) is
    // kept, and the receipt takes a free numbered name beside it.
    ReceiptFile::Saved saved = ReceiptFile::saveInFirst(receiptFolders(), name, data);
    if (!saved.path.isEmpty()) {
        logLine(QStringLiteral("receipt saved (%1 bytes)").arg(data.size()), 1u);
        if (m_watched) {
            if (m_watcher.saved)
                m_watcher.saved(saved.path);
            finish();
            return;
        }
        finish();
        LaunchAlerts::openFile(saved.path, [path = saved.path, order = m_order](bool opened) {
            if (opened)
                return;
            // No page shows this receipt any more: only an alert can say where it is.
            logLine(QStringLiteral("the receipt could not be opened"), 2u);
            tellEnded(order,
                      AlertSpec{langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER"),
                                langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO").arg(QDir::toNativeSeparators(path)),
                                {},
                                false},
                      Remedy::Nothing);
        });
        return;
    }
    // Fetched but not saved: nothing to open, and the page (while one follows) and the alert say
    // why. Once no page offers Retry, the alert does: as long as it is open the receipt is held.
    const QString why = notSavedReason(saved);
    if (m_watched) {
        if (m_watcher.notSaved)
            m_watcher.notSaved(why);
        logLine(QStringLiteral("saving the receipt failed: %1").arg(saved.error), 3u);
    } else {
        logLine(QStringLiteral("saving the receipt of an ended trade-in failed: %1").arg(saved.error), 3u);
    }
    AlertSpec alert{langText("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED"), why, {langText("LOCALIZE_COMMON_OK")}, false};
    alert.plainText = true; // it may name a folder
    if (tell(std::move(alert), Remedy::SaveAgain))
        keep(name, data);
}
