#include "shell/warranty_page_view_controller.h"

#include "app/custom_util.h"
#include "app/notification_center.h"
#include "platform/host.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/service_config.h"
#include "shell/page_addresses.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"

#include <QDateTime>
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

// The whole page arrived, with an HTTP error status (Qt's content and server error codes).
bool servedWithErrorStatus(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const int error = reply->error();
    const bool httpError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return status >= 400 && httpError;
}

} // namespace

WarrantyPageViewController::WarrantyPageViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(QStringLiteral("WarrantyPage"));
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

    m_failurePanel = new QWidget(this);
    auto *failureLayout = new QVBoxLayout(m_failurePanel);
    m_failureLabel = new QLabel(m_failurePanel);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_retryButton = new QPushButton(m_failurePanel);
    m_retryButton->setObjectName(QStringLiteral("RetryButton"));
    paintShellButton(m_retryButton, CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY")),
                     ShellColours::blue(), 16);
    failureLayout->addWidget(m_failureLabel);
    failureLayout->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_failurePanel->hide();
    layout->addWidget(m_failurePanel);
    connect(m_retryButton, &QPushButton::clicked, this, &WarrantyPageViewController::loadPage);

    m_network = new QNetworkAccessManager(this);
}

WarrantyPageViewController::~WarrantyPageViewController() = default;

void WarrantyPageViewController::viewWillAppear()
{
    StartSpinning();
    // The row lies beyond those the side list shows, so the list keeps its selection.
    RunState::setSelectedRow(int(RunState::allKeys().indexOf(QStringLiteral("WarrantyPage"))));
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    m_url = PageAddresses::warrantyUrl(PageAddresses::warrantyBase(), platform::host().localeIdentifier(),
                                       RunState::serialNumber());
    loadPage();
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("Warranty Page Will Appear"),
                                             QDateTime::currentDateTime(), 1);
}

void WarrantyPageViewController::viewWillDisappear()
{
    if (m_pendingFetch)
        m_pendingFetch->abort();
    dropWebView();
    m_failurePanel->hide();
    StopSpinning();
    NotificationCenter::defaultCenter().post(QStringLiteral("warrantyPageDisappeared"));
}

void WarrantyPageViewController::dropWebView()
{
    if (!m_warrantyWebView)
        return;
    m_warrantyWebView->hide();
    m_warrantyWebView->setParent(nullptr);
    m_warrantyWebView->deleteLater();
    m_warrantyWebView = nullptr;
}

void WarrantyPageViewController::loadPage()
{
    if (!m_url.isValid() || m_url.isEmpty()) {
        showLoadFailure(QStringLiteral("invalid address"));
        return;
    }
    m_failurePanel->hide();
    StartSpinning();
    if (m_pendingFetch)
        m_pendingFetch->abort();
    dropWebView();
    // Fetched through the program's verified TLS (with the one extra CA it may trust) and handed to
    // a new web view, whose later requests resolve against the page's address.
    QNetworkRequest request(m_url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setTransferTimeout(CustomAPI::numberedTimeoutMs());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_pendingFetch = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageFetched(reply); });
}

void WarrantyPageViewController::pageFetched(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_pendingFetch != reply)
        return; // a fetch of an earlier showing
    m_pendingFetch = nullptr;
    // A page served with an error status still counts as loaded and is shown; a transport failure
    // (no connection, refused or dropped, TLS, time-out) is a failed load.
    if (!servedWithErrorStatus(reply) && reply->error() != QNetworkReply::NoError) {
        showLoadFailure(reply->errorString());
        return;
    }
    const QByteArray html = reply->readAll();
    auto *view = new QWebEngineView(m_viewForWeb);
    view->setObjectName(QStringLiteral("WarrantyWebView"));
    view->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    view->resize(m_viewForWeb->size());
    view->hide();
    m_warrantyWebView = view;
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) { didFinishNavigation(view, ok); });
    view->setHtml(QString::fromUtf8(html), reply->url());
}

void WarrantyPageViewController::didFinishNavigation(QWebEngineView *view, bool ok)
{
    if (view != m_warrantyWebView)
        return;
    if (!ok) {
        showLoadFailure(QString());
        return;
    }
    StopSpinning();
    if (m_viewForWeb->layout()->indexOf(view) < 0)
        m_viewForWeb->layout()->addWidget(view);
    view->show();
    emit pageLoaded(true);
}

void WarrantyPageViewController::showLoadFailure(const QString &detail)
{
    StopSpinning();
    dropWebView();
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("Warranty Page load failed: %1").arg(detail), 3);
    const QString text = CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_PAGE_LOAD_FAILED"));
    m_failureLabel->setText(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
    m_failurePanel->show();
    emit pageLoaded(false);
}

void WarrantyPageViewController::StartSpinning()
{
    m_spinningIndicator->show();
}

void WarrantyPageViewController::StopSpinning()
{
    m_spinningIndicator->hide();
}

bool WarrantyPageViewController::isSpinning() const
{
    return !m_spinningIndicator->isHidden();
}

bool WarrantyPageViewController::isPageShown() const
{
    return m_warrantyWebView && !m_warrantyWebView->isHidden() && m_warrantyWebView->parentWidget() == m_viewForWeb;
}

bool WarrantyPageViewController::isLoadFailureShown() const
{
    return !m_failurePanel->isHidden();
}
