/*
 * Shows the warranty page inside a VerifiedPageView and passes its results on to the window. Each
 * appearance marks the page's row as selected, builds the address from the warranty base, the host
 * locale and the serial number, and loads it. Leaving clears the view, so an abandoned fetch or
 * web view never reports back. Retry reloads the same address, and each finished load is logged on
 * failure and re-emitted as pageLoaded.
 */
#include "shell/warranty_page_view_controller.h"

#include "app/notification_center.h"
#include "platform/host.h"
#include "service/quenvo_log_sender.h"
#include "shell/page_addresses.h"
#include "shell/run_state.h"
#include "shell/verified_page_view.h"

#include <QDateTime>
#include <QVBoxLayout>

WarrantyPageViewController::WarrantyPageViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(QStringLiteral("WarrantyPage"));
    auto *layout = new QVBoxLayout(this);
    m_page = new VerifiedPageView(QStringLiteral("WarrantyWebView"), this);
    layout->addWidget(m_page, 1);
    // Retry reuses m_url as the last viewWillAppear built it; the address is not rebuilt.
    connect(m_page, &VerifiedPageView::retryClicked, this, &WarrantyPageViewController::loadPage);
    connect(m_page, &VerifiedPageView::loadFinished, this, &WarrantyPageViewController::pageLoadFinished);
}

WarrantyPageViewController::~WarrantyPageViewController() = default;

void WarrantyPageViewController::viewWillAppear()
{
    StartSpinning();
    // The row lies beyond those the side list shows, so the list keeps its highlight.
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
    // clear drops the fetch and the web view before they can finish, so no loadFinished, and hence
    // no pageLoaded, follows; clear leaves the indicator alone, which is why StopSpinning is
    // called next.
    m_page->clear();
    StopSpinning();
    NotificationCenter::defaultCenter().post(QStringLiteral("warrantyPageDisappeared"));
}

void WarrantyPageViewController::loadPage()
{
    // An unusable address fails at once through the view, which stops the indicator and emits
    // loadFinished(false, "invalid address"), so pageLoaded(false) still follows.
    if (!m_url.isValid() || m_url.isEmpty()) {
        m_page->showFailure(QStringLiteral("invalid address"));
        return;
    }
    m_page->load(m_url);
}

void WarrantyPageViewController::pageLoadFinished(bool ok, const QString &detail)
{
    // The detail is empty when the web view itself could not load the page, so the log line then
    // ends after the colon.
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

QWidget *WarrantyPageViewController::warrantyWebView() const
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
