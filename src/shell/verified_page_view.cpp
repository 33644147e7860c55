#include "shell/verified_page_view.h"

#include "app/custom_util.h"
#include "app/shared_gl_context.h"
#include "platform/host.h"
#include "service/custom_api.h"
#include "service/reply_limits.h"
#include "service/requests_under_way.h"
#include "service/service_config.h"
#include "shell/page_fetch.h"
#include "shell/shell_style.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The Mac's preferred languages as a web request names them, first the most preferred:
// "zh-Hant-TW, en-US;q=0.9", so that a site that has the page in the Mac's language sends that.
QByteArray acceptLanguage()
{
    QStringList tags;
    const QStringList languages = platform::host().preferredLanguages();
    for (qsizetype i = 0; i < languages.size() && i < 9; ++i)
        tags << (i == 0 ? languages.at(i) : QStringLiteral("%1;q=0.%2").arg(languages.at(i)).arg(10 - i));
    return tags.join(QStringLiteral(", ")).toLatin1();
}

} // namespace

VerifiedPageView::VerifiedPageView(const QString &webViewName, QWidget *parent)
    : QWidget(parent), m_webViewName(webViewName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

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

    // A page that could not be loaded: the reason and a Retry, never an endless spinner.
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
    connect(m_retryButton, &QPushButton::clicked, this, &VerifiedPageView::retryClicked);

    m_network = RequestsUnderWay::newClient(this);
}

VerifiedPageView::~VerifiedPageView() = default;

void VerifiedPageView::load(const QUrl &url)
{
    m_failurePanel->hide();
    startSpinning();
    dropPendingFetch();
    dropWebView();
    QNetworkRequest request(url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (const QByteArray languages = acceptLanguage(); !languages.isEmpty())
        request.setRawHeader("Accept-Language", languages);
    QNetworkReply *reply = m_network->get(request);
    ReplyLimits::arm(reply, CustomAPI::numberedTimeoutMs());
    m_pendingFetch = reply;
    RequestsUnderWay::whenFinished(reply, this, [this, reply] { fetchFinished(reply); });
}

void VerifiedPageView::fetchFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_pendingFetch != reply)
        return; // a fetch of an earlier load, or one dropped because the page was left
    m_pendingFetch = nullptr;
    // Fetches this view drops are no longer pending when they end, so a cancelled transfer here
    // was ended by a limit of the reply.
    PageFetchFacts facts;
    facts.transfer = TransferFacts::of(reply);
    facts.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QString reason = PageFetch::failureReason(facts);
    if (!reason.isEmpty()) {
        showFailure(reason);
        return;
    }
    showHtml(reply->readAll(), reply->url());
}

void VerifiedPageView::dropPendingFetch()
{
    QNetworkReply *reply = m_pendingFetch;
    m_pendingFetch = nullptr;
    if (reply)
        reply->abort();
}

void VerifiedPageView::clear()
{
    dropPendingFetch();
    dropWebView();
    m_failurePanel->hide();
}

void VerifiedPageView::dropWebView()
{
    if (!m_webView)
        return;
    m_webView->hide();
    m_webView->setParent(nullptr);
    m_webView->deleteLater();
    m_webView = nullptr;
}

void VerifiedPageView::showHtml(const QByteArray &html, const QUrl &base)
{
    dropWebView();
    // The web engine is loaded with the first web view.
    QString error;
    const WebEngineModule *web = WebEngineModule::load(&error);
    if (!web) {
        showFailure(error);
        return;
    }
    // The web view draws through the OpenGL context it shares with the window: made (and the GL
    // driver loaded) with the first one.
    SharedGlContext::ensureMade();
    // A new web view for each page: its later requests resolve against the page's address.
    QPointer<VerifiedPageView> self(this);
    QWidget *view = web->makeView(m_viewForWeb, m_pageRules ? &*m_pageRules : nullptr,
                                  [self](QWidget *loaded, bool ok) {
                                      if (self)
                                          self->webViewFinished(loaded, ok);
                                  });
    view->setObjectName(m_webViewName);
    view->resize(m_viewForWeb->size());
    m_webView = view;
    web->setHtml(view, QString::fromUtf8(html), base);
}

void VerifiedPageView::webViewFinished(QWidget *view, bool ok)
{
    if (view != m_webView)
        return;
    if (!ok) {
        showFailure(QString());
        return;
    }
    stopSpinning();
    if (m_viewForWeb->layout()->indexOf(view) < 0)
        m_viewForWeb->layout()->addWidget(view);
    view->show();
    emit loadFinished(true, QString());
}

void VerifiedPageView::showFailure(const QString &detail)
{
    stopSpinning();
    dropWebView();
    const QString text = CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_PAGE_LOAD_FAILED"));
    m_failureLabel->setText(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
    m_failurePanel->show();
    emit loadFinished(false, detail);
}

void VerifiedPageView::startSpinning()
{
    m_spinningIndicator->show();
}

void VerifiedPageView::stopSpinning()
{
    m_spinningIndicator->hide();
}

bool VerifiedPageView::isSpinning() const
{
    return !m_spinningIndicator->isHidden();
}

bool VerifiedPageView::isPageShown() const
{
    return m_webView && !m_webView->isHidden() && m_webView->parentWidget() == m_viewForWeb;
}

bool VerifiedPageView::isFailureShown() const
{
    return !m_failurePanel->isHidden();
}

QString VerifiedPageView::failureText() const
{
    return isFailureShown() ? m_failureLabel->text() : QString();
}
