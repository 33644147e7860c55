// The web view module (libtessiv_web): the only code of the program that links the web engine.
#include "shell/web_engine_module.h"

#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A page that follows the rules it was given.
class RuledWebPage : public QWebEnginePage
{
public:
    RuledWebPage(WebPageRules rules, QObject *parent) : QWebEnginePage(parent), m_rules(std::move(rules))
    {
        // The web engine keeps its own trust store: a chain it cannot place is taken only when
        // the rules trust it. Every other certificate error stays refused.
        connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
            QWebEngineCertificateError decision = error;
            if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && m_rules.trustsChain
                && m_rules.trustsChain(error.url(), error.certificateChain()))
                decision.acceptCertificate();
            else
                decision.rejectCertificate();
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
            if (status == NormalTerminationStatus)
                return;
            if (m_rules.rendererCrashed)
                m_rules.rendererCrashed();
            triggerAction(QWebEnginePage::Reload);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return !(m_rules.refusesNavigation && m_rules.refusesNavigation(url));
    }

private:
    WebPageRules m_rules;
};

class Module final : public WebEngineModule
{
public:
    QWidget *makeView(QWidget *parent, const WebPageRules *rules,
                      std::function<void(QWidget *view, bool ok)> finished) const override
    {
        auto *view = new QWebEngineView(parent);
        if (rules)
            view->setPage(new RuledWebPage(*rules, view));
        view->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        view->hide();
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [view, finished = std::move(finished)](bool ok) { finished(view, ok); });
        return view;
    }
    void setHtml(QWidget *view, const QString &html, const QUrl &base) const override
    {
        if (auto *web = qobject_cast<QWebEngineView *>(view))
            web->setHtml(html, base);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT const WebEngineModule *tessivWebEngineModule()
{
    static const Module module;
    return &module;
}
