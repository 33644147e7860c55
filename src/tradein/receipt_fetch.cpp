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
    if (m_watcher.printCodeKnown)
        m_watcher.printCodeKnown(*code);
    download(*code);
}

void ReceiptFetch::download(const QString &printCode)
{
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
    const bool watched = m_watched;
    finish();
    TradeInLook::reportFailedRequestAbout(langText(kNotFetchedKey), what, reply);
    if (!watched)
        logLine(QStringLiteral("the receipt of an ended trade-in was not fetched"), 2u);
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
        const QString path = saved.path;
        LaunchAlerts::openFile(path, [path](bool opened) {
            if (opened)
                return;
            // No page shows this receipt any more: only an alert can say where it is.
            const QString shown = QDir::toNativeSeparators(path);
            logLine(QStringLiteral("the receipt could not be opened"), 2u);
            AlertSpec alert{langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER"),
                            langText("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO").arg(shown),
                            {langText("LOCALIZE_COMMON_OK")}, false};
            alert.plainText = true;
            LaunchAlerts::runModal(alert);
        });
        return;
    }
    // Fetched but not saved: nothing to open, and the page (while one follows) and the alert say why.
    const QString why = notSavedReason(saved);
    if (m_watched) {
        if (m_watcher.notSaved)
            m_watcher.notSaved(why);
        finish();
        TradeInLook::reportLocalFailure(QStringLiteral("saving the receipt"), saved.error,
                                        QStringLiteral("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED"), why);
        return;
    }
    // No page offers Retry any more: the alert does, as long as it is open the receipt is held.
    logLine(QStringLiteral("saving the receipt of an ended trade-in failed: %1").arg(saved.error), 3u);
    AlertSpec alert{langText("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED"),
                    why + QLatin1Char('\n') + langText("LOCALIZE_TRADEIN_RECEIPT_LAST_CHANCE"),
                    {langText("LOCALIZE_COMMON_RETRY"), langText("LOCALIZE_COMMON_CANCEL")}, false};
    alert.plainText = true;
    alert.escapeButton = 1;
    if (LaunchAlerts::runModal(alert) == LaunchAlerts::kFirstButton) {
        keep(name, data);
        return;
    }
    logLine(QStringLiteral("the receipt of an ended trade-in was not kept"), 2u);
    finish();
}
