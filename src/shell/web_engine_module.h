#pragma once
// The web engine (QtWebEngine: Chromium and the libraries it needs) is not linked into the
// program: loading it and binding its symbols took the largest share of the time between the
// program's start and its first answer to the window system, on every start, for pages that only
// the end of a run and the trade-in flow show. The web views are made by a module of ours
// (libtessiv_web) that links the engine, loaded with the first web view. The program sees a web
// view as the QWidget it is.
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// How the page of a web view treats navigation and certificates the engine does not trust.
struct WebPageRules
{
    // Whether a navigation to the address is refused (the rules then send it elsewhere).
    std::function<bool(const QUrl &url)> refusesNavigation;
    // Whether a chain from an authority the engine does not know is taken for the address.
    std::function<bool(const QUrl &url, const QList<QSslCertificate> &chain)> trustsChain;
    // Heard when the page's renderer ended abnormally; the page is loaded again.
    std::function<void()> rendererCrashed;
};

class WebEngineModule
{
public:
    virtual ~WebEngineModule() = default;

    // A new hidden web view on `parent`; its page follows `rules` (none: the view's own page).
    // `finished` hears how each load of the view ended, for as long as the view lives.
    virtual QWidget *makeView(QWidget *parent, const WebPageRules *rules,
                              std::function<void(QWidget *view, bool ok)> finished) const = 0;
    // Puts the page into the view, relative addresses resolving against base.
    virtual void setHtml(QWidget *view, const QString &html, const QUrl &base) const = 0;

    // The module, loaded on first use (main thread); null with the reason when it cannot be
    // loaded. Once loaded it stays.
    static const WebEngineModule *load(QString *error = nullptr);
};

// What the module exports: its one instance.
extern "C" {
using TessivWebEngineModuleEntry = const WebEngineModule *(*)();
}
inline constexpr const char *kWebEngineModuleEntry = "tessivWebEngineModule";
