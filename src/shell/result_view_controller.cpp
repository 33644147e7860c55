#include "shell/result_view_controller.h"

#include "app/custom_util.h"
#include "app/notification_center.h"
#include "platform/host.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/service_config.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_alerts.h"
#include "shell/shell_style.h"

#include <QDesktopServices>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// RESULT 0 as a number; anything else (another value, none, text) is a refusal.
bool accepted(const QVariant &reply)
{
    const QVariant result = reply.toMap().value(QStringLiteral("RESULT"));
    bool numeric = false;
    const int code = result.toInt(&numeric);
    return numeric && code == 0 && result.typeId() != QMetaType::QString;
}

int resultCode(const QVariant &reply)
{
    bool numeric = false;
    const int code = reply.toMap().value(QStringLiteral("RESULT")).toInt(&numeric);
    return numeric ? code : -100;
}

QString loadFailedText()
{
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_PAGE_LOAD_FAILED"));
}

} // namespace

ResultViewController::ResultViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(QStringLiteral("ResultPage"));
    auto *layout = new QVBoxLayout(this);

    m_spinningIndicator = new QProgressBar(this);
    m_spinningIndicator->setObjectName(QStringLiteral("SpinningIndicator"));
    m_spinningIndicator->setRange(0, 0); // indeterminate
    m_spinningIndicator->setTextVisible(false);
    m_spinningIndicator->setMaximumHeight(6);
    m_spinningIndicator->hide();
    layout->addWidget(m_spinningIndicator);

    m_viewForWeb = new QWidget(this);
    m_viewForWeb->setObjectName(QStringLiteral("ViewForWeb"));
    auto *webLayout = new QVBoxLayout(m_viewForWeb);
    webLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewForWeb, 1);

    // A report that could not be loaded: the reason and a Retry, never an endless spinner.
    m_failurePanel = new QWidget(this);
    auto *failureLayout = new QVBoxLayout(m_failurePanel);
    m_failureLabel = new QLabel(m_failurePanel);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_reloadButton = new QPushButton(m_failurePanel);
    paintShellButton(m_reloadButton, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY")),
                     ShellColours::blue(), 16);
    failureLayout->addWidget(m_failureLabel);
    failureLayout->addWidget(m_reloadButton, 0, Qt::AlignHCenter);
    m_failurePanel->hide();
    layout->addWidget(m_failurePanel);
    connect(m_reloadButton, &QPushButton::clicked, this, &ResultViewController::loadReport);

    m_openButton = new QPushButton(this);
    m_openButton->setObjectName(QStringLiteral("OpenButton"));
    m_openButton->setMinimumSize(220, 44);
    m_openButton->setEnabled(false);
    layout->addWidget(m_openButton, 0, Qt::AlignHCenter);
    connect(m_openButton, &QPushButton::clicked, this, &ResultViewController::openButtonPressed);

    m_network = new QNetworkAccessManager(this);
    m_webURL = ServiceConfig::portalBase();
}

ResultViewController::~ResultViewController() = default;

void ResultViewController::viewWillAppear()
{
    StartSpinning();
    const auto completeAutoRun = [] {
        AutoRunControl *autoRun = AutoRunControl::AutoRun();
        if (autoRun->Running()) {
            autoRun->setComplete(true);
            NotificationCenter::defaultCenter().post(QStringLiteral("AutoRunComplete"));
        }
    };
    completeAutoRun();
    RunState::setSelectedRow(int(RunState::allKeys().indexOf(QStringLiteral("ResultPage"))));
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    sendResults();
    paintShellButton(m_openButton, CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_RESULT_DOWNLOAD")),
                     ShellColours::blue(), 20);
    // Open only once there is a report to open.
    m_openButton->setEnabled(m_url.isValid() && !m_url.isEmpty());
    completeAutoRun();
}

void ResultViewController::viewWillDisappear()
{
    if (m_pendingFetch)
        m_pendingFetch->abort();
    if (m_resultWebView) {
        m_resultWebView->hide();
        m_resultWebView->deleteLater();
        m_resultWebView = nullptr;
    }
    m_failurePanel->hide();
}

void ResultViewController::sendResults()
{
    const QVariantMap body = ExamRunRules::fullResultBody(RunState::examResult(), RunState::examToken(),
                                                          RunState::serialNumber());
    CustomAPI::postToServerWithType(
        14, body, this, [this](const QVariant &reply, const QVariant &id) { updateAPIReplied(reply, id); }, body);
}

bool ResultViewController::handleRefusal(const QVariant &reply)
{
    if (accepted(reply))
        return false;
    const QVariant result = reply.toMap().value(QStringLiteral("RESULT"));
    log(QStringLiteral("Result Page API Error: %1, show alert")
            .arg(result.isValid() ? result.toString() : QStringLiteral("(null)")),
        3);
    ShellAlerts::runModal(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED")),
                          ApiError::getErrorStringFromResponse(resultCode(reply)),
                          CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY")));
    return true;
}

void ResultViewController::updateAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    Q_UNUSED(identifier);
    if (handleRefusal(reply)) {
        sendResults();
        return;
    }
    // The machine's own locale, as the warranty page reads it.
    const QString locale = ExamRunRules::localeCode(platform::host().localeIdentifier());
    m_url = ExamRunRules::reportUrl(m_webURL, RunState::examToken(), RunState::serialNumber(), locale);
    m_openButton->setEnabled(true);
    loadReport();
}

void ResultViewController::loadReport()
{
    if (!m_url.isValid() || m_url.isEmpty())
        return;
    m_failurePanel->hide();
    StartSpinning();
    if (m_pendingFetch)
        m_pendingFetch->abort();
    // The page is fetched through the program's own verified TLS (with the one extra CA it may
    // trust) and handed to a new web view, whose later requests resolve against the report's address.
    QNetworkRequest request(m_url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setTransferTimeout(CustomAPI::numberedTimeoutMs());
    QNetworkReply *reply = m_network->get(request);
    m_pendingFetch = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { reportFetched(reply); });
}

void ResultViewController::reportFetched(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_pendingFetch == reply)
        m_pendingFetch = nullptr;
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        showLoadFailure(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                  : QStringLiteral("HTTP %1").arg(status));
        return;
    }
    const QByteArray html = reply->readAll();

    if (m_resultWebView)
        m_resultWebView->deleteLater();
    auto *view = new QWebEngineView(m_viewForWeb);
    view->setObjectName(QStringLiteral("ResultWebView"));
    view->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    view->resize(m_viewForWeb->size());
    view->hide();
    m_resultWebView = view;
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
        if (view != m_resultWebView)
            return;
        if (!ok) {
            showLoadFailure(QString());
            return;
        }
        StopSpinning();
        m_viewForWeb->layout()->addWidget(view);
        view->show();
        emit reportLoaded(true);
    });
    view->setHtml(QString::fromUtf8(html), m_url);
}

void ResultViewController::showLoadFailure(const QString &detail)
{
    StopSpinning();
    log(QStringLiteral("Result Page load failed: %1").arg(detail), 3);
    m_failureLabel->setText(detail.isEmpty() ? loadFailedText() : loadFailedText() + QLatin1Char('\n') + detail);
    m_failurePanel->show();
    emit reportLoaded(false);
}

void ResultViewController::openButtonPressed()
{
    const QVariantMap body = ExamRunRules::examEndBody(RunState::examToken(), RunState::serialNumber());
    CustomAPI::postToServerWithType(
        17, body, this, [this](const QVariant &reply, const QVariant &id) { examEndAPIReplied(reply, id); }, body);
}

void ResultViewController::examEndAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    Q_UNUSED(identifier);
    if (handleRefusal(reply)) {
        openButtonPressed();
        return;
    }
    if (m_url.isValid() && !m_url.isEmpty())
        QDesktopServices::openUrl(m_url);
}

void ResultViewController::StartSpinning()
{
    m_spinningIndicator->show();
}

void ResultViewController::StopSpinning()
{
    m_spinningIndicator->hide();
}

bool ResultViewController::isSpinning() const
{
    return !m_spinningIndicator->isHidden();
}

bool ResultViewController::isReportShown() const
{
    return m_resultWebView && !m_resultWebView->isHidden();
}

bool ResultViewController::isLoadFailureShown() const
{
    return !m_failurePanel->isHidden();
}
