#include "tradein/recycle_result_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/api_error.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_rules.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString text(const char *key)
{
    return CustomUtil::localizedString(QLatin1String(key));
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
    layout->addWidget(TitleLabel);
    layout->addWidget(RecycleProcessCompleteLabel);
    TradeInLook::addPageButtons(this, layout, PreviousButton, FinishButton, 6, QStringLiteral("FinishButton"), QStringLiteral("RecycleFinish"));
}

RecycleResultViewController::~RecycleResultViewController() = default;

void RecycleResultViewController::viewDidLoad()
{
    TitleLabel->setText(text("RecycleAgreement"));
    RecycleProcessCompleteLabel->setText(text("RecycleProcessFinished"));
    connect(FinishButton, &QPushButton::clicked, this, &RecycleResultViewController::finishedButtonPressed);
}

void RecycleResultViewController::viewWillAppear()
{
    getPrintCode();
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
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kPrintCodePath)),
                             TradeInRules::printCodeBody(*order, *user), this,
                             [this](const PartnerReply &reply) { printCodeReplied(reply); });
}

void RecycleResultViewController::printCodeReplied(const PartnerReply &reply)
{
    if (!reply.ok) {
        TradeInLook::reportFailedRequest(QStringLiteral("print code"), reply);
        return;
    }
    const std::optional<QString> code = TradeInRules::printCodeOf(reply.object);
    if (!code) {
        TradeInLook::reportFailedRequest(
            QStringLiteral("print code"),
            RecycleData::resultIs(reply.object, 0)
                ? PartnerReply::unreadable(reply.status, QStringLiteral("no print code in the reply"))
                : PartnerReply::notAccepted(reply, QStringLiteral("the partner gave no print code")));
        return;
    }
    downloadPDF(*code);
}

void RecycleResultViewController::downloadPDF(const QString &printCode)
{
    PartnerRequest::postForm(PartnerRequest::portalUrl(QLatin1String(TradeInRules::kPrintExportPath)),
                             TradeInRules::printExportBody(printCode), this,
                             [this](QNetworkReply *reply) { receiptDownloaded(reply); });
}

QString RecycleResultViewController::receiptFolder()
{
    // A folder only this user can read, gone when the program ends.
    if (!m_folder || !m_folder->isValid())
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessiv-receipt-XXXXXX"));
    return m_folder->isValid() ? m_folder->path() : QString();
}

void RecycleResultViewController::receiptDownloaded(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (const std::optional<PartnerReply> failed = PartnerRequest::transferFailure(TransferFacts::of(reply), data)) {
        TradeInLook::reportFailedRequest(QStringLiteral("receipt download"), *failed);
        return;
    }
    if (!TradeInRules::isPdf(data)) {
        TradeInLook::reportFailedRequest(QStringLiteral("receipt download"),
                                         PartnerReply::unreadable(status, QStringLiteral("the receipt is not a PDF document")));
        return;
    }
    const QString folder = receiptFolder();
    const AppDelegate *app = AppDelegate::shared();
    const QString path = folder.isEmpty() ? QString()
        : QDir(folder).filePath(TradeInRules::receiptFileName(app ? app->orderID().value_or(0) : 0));
    QSaveFile file(path);
    const bool saved = !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(data) == data.size()
        && file.commit();
    if (!saved) {
        TradeInLook::reportLocalFailure(QStringLiteral("receipt download"), QStringLiteral("the receipt could not be saved"),
                                        QStringLiteral("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED"),
                                        QStringLiteral("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED_INFO"));
        return;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_receiptPath = path;
    logLine(QStringLiteral("receipt saved (%1 bytes)").arg(data.size()), 1u);
    LaunchAlerts::openUrl(QUrl::fromLocalFile(path));
}
