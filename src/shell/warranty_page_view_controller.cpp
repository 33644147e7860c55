#include "shell/warranty_page_view_controller.h"

#include "app/notification_center.h"
#include "platform/host.h"
#include "service/quenvo_log_sender.h"
#include "shell/page_addresses.h"
#include "shell/run_state.h"
#include "shell/verified_page_view.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVBoxLayout>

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
    m_page = new VerifiedPageView(QStringLiteral("WarrantyWebView"), this);
    layout->addWidget(m_page, 1);
    connect(m_page, &VerifiedPageView::retryClicked, this, &WarrantyPageViewController::loadPage);
    connect(m_page, &VerifiedPageView::fetched, this, &WarrantyPageViewController::pageFetched);
    connect(m_page, &VerifiedPageView::loadFinished, this, &WarrantyPageViewController::pageLoadFinished);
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
    m_page->clear();
    StopSpinning();
    NotificationCenter::defaultCenter().post(QStringLiteral("warrantyPageDisappeared"));
}

void WarrantyPageViewController::loadPage()
{
    if (!m_url.isValid() || m_url.isEmpty()) {
        m_page->showFailure(QStringLiteral("invalid address"));
        return;
    }
    m_page->load(m_url);
}

void WarrantyPageViewController::pageFetched(QNetworkReply *reply)
{
    // A fetch cancelled because the page was left is no load at all. A page served with an error
    // status still counts as loaded and is shown; a transport failure (no connection, refused or
    // dropped, TLS, time-out) is a failed load.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    if (!servedWithErrorStatus(reply) && reply->error() != QNetworkReply::NoError) {
        m_page->showFailure(reply->errorString());
        return;
    }
    m_page->showHtml(reply->readAll(), reply->url());
}

void WarrantyPageViewController::pageLoadFinished(bool ok, const QString &detail)
{
    if (!ok)
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("Warranty Page load failed: %1").arg(detail),
                                                 QDateTime::currentDateTime(), 3);
    emit pageLoaded(ok);
}

void WarrantyPageViewController::StartSpinning()
{
    m_page->startSpinning();
}

void WarrantyPageViewController::StopSpinning()
{
    m_page->stopSpinning();
}

bool WarrantyPageViewController::isSpinning() const
{
    return m_page->isSpinning();
}

QWebEngineView *WarrantyPageViewController::warrantyWebView() const
{
    return m_page->webView();
}

bool WarrantyPageViewController::isPageShown() const
{
    return m_page->isPageShown();
}

bool WarrantyPageViewController::isLoadFailureShown() const
{
    return m_page->isFailureShown();
}

QPushButton *WarrantyPageViewController::retryButton() const
{
    return m_page->retryButton();
}
