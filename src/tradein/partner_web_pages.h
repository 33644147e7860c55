#pragma once
// The trade-in partner's web pages inside the main window, each fetched through the program's own
// verified TLS and shown in a new web view at every visit:
// - EvaluateWebViewController ("EvaluateWebView"): the partner's public evaluation page; a link to
//   the partner's web brand opens in the default browser instead. Leaving it posts
//   "EvaluatePageDisappeared", which resets the top bar's Evaluate button.
// - ExteriorAndAccessoryViewController ("ExteriorAndAccessory"): the partner's visual exam of the
//   machine's exterior and accessories, its relative links resolving on the partner's host.
// A page that cannot be fetched shows the reason and a Retry. Links followed inside a page trust the
// same extra CA as the first load, and nothing more.
#include "shell/page_view_controller.h"

#include <QUrl>
#include <QList>
#include <QSslCertificate>

#include "shell/web_engine_module.h"

class VerifiedPageView;

// The rules of the partner's pages in their web views.
namespace PartnerWebPage {

// A navigation whose address holds the brand domain is refused and opened in the browser; every
// other one is allowed.
bool acceptNavigationRequest(const QUrl &url);
// Whether a certificate from an authority the web engine does not know is taken all the same: only
// when the chain leads to the extra CA file and names the address's host. (Every other certificate
// error the web engine finds stays refused.)
bool acceptsUnknownAuthority(const QUrl &url, const QList<QSslCertificate> &chain);
// Both, for a web view's page.
WebPageRules rules();

} // namespace PartnerWebPage

class EvaluateWebViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit EvaluateWebViewController(QWidget *parent = nullptr);
    void viewWillAppear() override;
    void viewWillDisappear() override;

    VerifiedPageView *pageView() const { return m_page; }
    // The address of the evaluation page.
    static QUrl pageUrl();

private:
    VerifiedPageView *m_page = nullptr;
};

class ExteriorAndAccessoryViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit ExteriorAndAccessoryViewController(QWidget *parent = nullptr);
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // Fetches the partner's visual exam result (for the order, or -1 without one) and keeps the
    // reply as AppDelegate's ExteriorResult; done each time the page is shown.
    void storeExteriorResult();

    VerifiedPageView *pageView() const { return m_page; }
    static QUrl pageUrl();

private:
    VerifiedPageView *m_page = nullptr;
};
