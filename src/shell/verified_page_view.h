#pragma once
// A web page shown inside a page of the window, fetched through the program's own verified TLS
// (with the one extra CA it may trust) rather than the web engine's. Above the page area runs a busy
// indicator while a fetch is under way; a page that cannot be loaded shows the reason and a Retry
// instead. Only a 2xx answer with an HTML body is shown as the page; anything else (an error
// status, another kind of body, a time-out, a broken transfer) is a failed load. The owner hears
// how each load ended (loadFinished).
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "shell/web_engine_module.h"

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

class VerifiedPageView : public QWidget
{
    Q_OBJECT
public:
    // webViewName: the object name each web view this shows gets.
    explicit VerifiedPageView(const QString &webViewName, QWidget *parent = nullptr);
    ~VerifiedPageView() override;

    // Hides the failure message, starts the indicator, drops any fetch under way and the web view
    // on the area, then fetches the address and shows the page or the failure.
    void load(const QUrl &url);
    // The rules of each new web view's page (navigation, certificates); by default the view's own.
    void setPageRules(WebPageRules rules) { m_pageRules = std::move(rules); }

    // Drops the fetch under way, the web view and the failure message (the page is being left).
    void clear();
    // Puts the page into a new web view, relative addresses resolving against base; it goes on the
    // area once it has loaded (loadFinished true) or the failure is shown if it cannot be.
    void showHtml(const QByteArray &html, const QUrl &base);
    // Stops the indicator, drops the web view and shows the message, with detail under it if any.
    void showFailure(const QString &detail);

    void startSpinning();
    void stopSpinning();
    bool isSpinning() const;

    // The web view (a QWebEngineView) of the current load (null when there is none).
    QWidget *webView() const { return m_webView; }
    // Whether the web view is on the area.
    bool isPageShown() const;
    bool isFailureShown() const;
    // The failure message as shown (empty while none is shown).
    QString failureText() const;
    QPushButton *retryButton() const { return m_retryButton; }

signals:
    // The page is on the area (ok), or the failure is shown with this detail (empty when the web
    // view could not load the page).
    void loadFinished(bool ok, const QString &detail);
    void retryClicked();

private:
    void fetchFinished(QNetworkReply *reply);
    void webViewFinished(QWidget *view, bool ok);
    void dropWebView();
    void dropPendingFetch();

    QString m_webViewName;
    QProgressBar *m_spinningIndicator = nullptr;
    QWidget *m_viewForWeb = nullptr;
    QWidget *m_failurePanel = nullptr;
    QLabel *m_failureLabel = nullptr;
    QPushButton *m_retryButton = nullptr;
    QPointer<QWidget> m_webView;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_pendingFetch;
    std::optional<WebPageRules> m_pageRules;
};
