#include "tradein/partner_web_pages.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/verified_page_view.h"
#include "tradein/partner_config.h"
#include "tradein/partner_request.h"
#include "tradein/tradein_page.h"
#include "tradein/tradein_rules.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// The body of a page that was served whole with a 2xx status, as UTF-8 text; otherwise the reason.
struct FetchedPage
{
    QByteArray html;
    QString failure;
};

FetchedPage readPage(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        return {{}, reply->errorString()};
    if (status < 200 || status > 299)
        return {{}, QStringLiteral("HTTP status %1").arg(status)};
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return {{}, QStringLiteral("the page is empty")};
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(data));
    if (decoder.hasError())
        return {{}, QStringLiteral("the page is not UTF-8 text")};
    return {data, {}};
}

VerifiedPageView *makePageView(QWidget *page, const QString &webViewName)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new VerifiedPageView(webViewName, page);
    view->setWebPageMaker([](QWebEngineView *v) { return new PartnerWebPage(v); });
    layout->addWidget(view, 1);
    return view;
}

} // namespace

// ---- Navigation rules ----

PartnerWebPage::PartnerWebPage(QObject *parent) : QWebEnginePage(parent)
{
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
        if (status == NormalTerminationStatus)
            return;
        TESSIV_CONSOLE(QStringLiteral("WebContent process crashed; reloading"));
        triggerAction(QWebEnginePage::Reload);
    });
}

bool PartnerWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    if (TradeInRules::opensInBrowser(url, PartnerConfig::partnerBrandDomain())) {
        LaunchAlerts::openUrl(url);
        return false;
    }
    return true;
}

// ---- Evaluation page ----

EvaluateWebViewController::EvaluateWebViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ExamRunRules::evaluatePageIdentifier());
    m_page = makePageView(this, QStringLiteral("EvaluateWebView"));
    connect(m_page, &VerifiedPageView::fetched, this, &EvaluateWebViewController::fetched);
    connect(m_page, &VerifiedPageView::retryClicked, this, [this] { m_page->load(pageUrl()); });
}

QUrl EvaluateWebViewController::pageUrl()
{
    return QUrl(PartnerConfig::partnerWebBase() + QLatin1String(TradeInRules::kBannerPathAndQuery));
}

void EvaluateWebViewController::viewWillAppear()
{
    m_page->load(pageUrl());
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("EvaluateWebView Page Will Appear"), 1u);
}

void EvaluateWebViewController::fetched(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    const FetchedPage page = readPage(reply);
    if (page.html.isEmpty()) {
        TESSIV_CONSOLE(QStringLiteral("didFailProvisionalNavigation: %1").arg(page.failure));
        m_page->showFailure(page.failure);
        return;
    }
    m_page->showHtml(page.html, reply->url());
}

void EvaluateWebViewController::viewWillDisappear()
{
    m_page->clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("EvaluatePageDisappeared"));
}

// ---- Exterior and accessory page ----

ExteriorAndAccessoryViewController::ExteriorAndAccessoryViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ViewItemKey::exteriorAndAccessory());
    m_page = makePageView(this, QStringLiteral("WebView"));
    m_page->setObjectName(QStringLiteral("ViewForWebView"));
    connect(m_page, &VerifiedPageView::fetched, this, &ExteriorAndAccessoryViewController::fetched);
    connect(m_page, &VerifiedPageView::retryClicked, this, [this] { m_page->load(pageUrl()); });
}

QUrl ExteriorAndAccessoryViewController::pageUrl()
{
    return PartnerRequest::apiUrl(QLatin1String(TradeInRules::kVisualExamPath));
}

void ExteriorAndAccessoryViewController::viewWillAppear()
{
    m_page->load(pageUrl());
}

void ExteriorAndAccessoryViewController::fetched(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    const FetchedPage page = readPage(reply);
    if (page.html.isEmpty()) {
        m_page->showFailure(page.failure);
        return;
    }
    // Relative links resolve against the partner's visual exam address.
    m_page->showHtml(page.html, pageUrl());
}

void ExteriorAndAccessoryViewController::viewWillDisappear()
{
    m_page->clear();
}

void ExteriorAndAccessoryViewController::storeExteriorResult()
{
    const AppDelegate *app = AppDelegate::shared();
    const qint64 order = app ? app->orderID().value_or(-1) : -1;
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(TradeInRules::kVisualResultPath)),
                             QJsonObject{{QStringLiteral("order_id"), order}}, this,
                             [](const PartnerReply &reply) {
                                 if (!reply.ok) {
                                     QuenvoLogSender::sharedInstance().addLog(
                                         QStringLiteral("visual exam result failed: %1").arg(reply.failure), 3u);
                                     return;
                                 }
                                 if (AppDelegate *d = AppDelegate::shared())
                                     d->setExteriorResult(reply.object.toVariantMap());
                             },
                             10'000);
}
