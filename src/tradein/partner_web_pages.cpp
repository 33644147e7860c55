/*
 * Builds the trade-in partner's two web pages and the rules their views follow. makePageView
 * places a VerifiedPageView that fills each controller and gives it PartnerWebPage::rules. Those
 * rules send brand-domain links to the browser, accept unknown chains only through the extra CA,
 * and log a renderer crash. Each controller loads its URL when shown, clears the view when hidden
 * and reloads the same URL on Retry. The exterior page also starts the visual exam result fetch
 * each time it is shown.
 */
#include "tradein/partner_web_pages.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/extra_ca_trust.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/verified_page_view.h"
#include "tradein/partner_config.h"
#include "tradein/partner_request.h"
#include "tradein/tradein_page.h"
#include "tradein/exterior_result.h"
#include "tradein/tradein_rules.h"

#include <QVBoxLayout>

namespace {

VerifiedPageView *makePageView(QWidget *page, const QString &webViewName)
{
    auto *layout = new QVBoxLayout(page);
    // Zero margins and a stretch of 1 let the view fill the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new VerifiedPageView(webViewName, page);
    view->setPageRules(PartnerWebPage::rules());
    layout->addWidget(view, 1);
    return view;
}

} // namespace

// ---- Navigation rules ----

bool PartnerWebPage::acceptsUnknownAuthority(const QUrl &url, const QList<QSslCertificate> &chain)
{
    // The host comes from the navigated URL, so a chain is accepted only for the host actually
    // being loaded.
    return ExtraCaTrust::chainIsTrusted(chain, url.host());
}

bool PartnerWebPage::acceptNavigationRequest(const QUrl &url)
{
    if (TradeInRules::opensInBrowser(url, PartnerConfig::partnerBrandDomain())) {
        // The link is handed to the browser and false is returned, so the view itself never loads
        // it.
        LaunchAlerts::openUrl(url);
        return false;
    }
    return true;
}

WebPageRules PartnerWebPage::rules()
{
    WebPageRules rules;
    // The view asks whether to refuse, which is the negation of acceptNavigationRequest.
    rules.refusesNavigation = [](const QUrl &url) { return !acceptNavigationRequest(url); };
    // The web engine keeps its own trust store, which does not hold the extra CA the first load
    // trusts: a chain it cannot place is accepted for these pages only when it leads to that CA
    // and names the host.
    rules.trustsChain = &acceptsUnknownAuthority;
    // A renderer crash is only logged here.
    rules.rendererCrashed = [] { TESSIV_CONSOLE(QStringLiteral("WebContent process crashed; reloading")); };
    return rules;
}

// ---- Evaluation page ----

EvaluateWebViewController::EvaluateWebViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ExamRunRules::evaluatePageIdentifier());
    m_page = makePageView(this, QStringLiteral("EvaluateWebView"));
    // A failed load is only logged here: the detail goes to the console.
    connect(m_page, &VerifiedPageView::loadFinished, this, [](bool ok, const QString &detail) {
        if (!ok)
            TESSIV_CONSOLE(QStringLiteral("didFailProvisionalNavigation: %1").arg(detail));
    });
    connect(m_page, &VerifiedPageView::retryClicked, this, [this] { m_page->load(pageUrl()); });
}

QUrl EvaluateWebViewController::pageUrl()
{
    // The evaluation page lives on the partner's public web host, not its API host.
    return QUrl(PartnerConfig::partnerWebBase() + QLatin1String(TradeInRules::kBannerPathAndQuery));
}

void EvaluateWebViewController::viewWillAppear()
{
    m_page->load(pageUrl());
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("EvaluateWebView Page Will Appear"), 1u);
}

void EvaluateWebViewController::viewWillDisappear()
{
    // Clearing on leave means the page is fetched again at the next visit rather than shown from
    // before.
    m_page->clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("EvaluatePageDisappeared"));
}

// ---- Exterior and accessory page ----

ExteriorAndAccessoryViewController::ExteriorAndAccessoryViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ViewItemKey::exteriorAndAccessory());
    m_page = makePageView(this, QStringLiteral("WebView"));
    m_page->setObjectName(QStringLiteral("ViewForWebView"));
    connect(m_page, &VerifiedPageView::retryClicked, this, [this] { m_page->load(pageUrl()); });
}

QUrl ExteriorAndAccessoryViewController::pageUrl()
{
    // The visual exam page is on the partner's API host, so its relative links resolve there.
    return PartnerRequest::apiUrl(QLatin1String(TradeInRules::kVisualExamPath));
}

void ExteriorAndAccessoryViewController::viewWillAppear()
{
    m_page->load(pageUrl());
    // The result fetch starts alongside the page load at every showing, so its result is fetched
    // again at each visit.
    storeExteriorResult();
}

void ExteriorAndAccessoryViewController::viewWillDisappear()
{
    m_page->clear();
}

void ExteriorAndAccessoryViewController::storeExteriorResult()
{
    ExteriorResultFetch::fetch();
}
