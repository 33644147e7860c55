#pragma once
// The result page, which ends a run. Each time it is shown it completes a running auto run,
// uploads the whole result set (request type 14) unless the service already accepted exactly that
// set, and, once the service accepts it, shows the service's printable report. Open ends the exam on the service (request type 17) and, once that
// is accepted, opens the report in the browser, or says on the page that no browser could. A refused request is offered again with Retry.
#include "shell/page_view_controller.h"

#include <QUrl>
#include <QVariant>

class QLabel;
class QPushButton;
class VerifiedPageView;

class ResultViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit ResultViewController(QWidget *parent = nullptr);
    ~ResultViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;

    void sendResults();
    void updateAPIReplied(const QVariant &reply, const QVariant &identifier);
    void openButtonPressed();
    void examEndAPIReplied(const QVariant &reply, const QVariant &identifier);

    void StartSpinning();
    void StopSpinning();
    bool isSpinning() const;

    // The report's address once an upload has been accepted (empty before).
    QUrl url() const { return m_url; }
    QPushButton *openButton() const { return m_openButton; }
    QWidget *resultWebView() const;
    // Whether the report is on the page.
    bool isReportShown() const;
    // The message and Retry shown when the report could not be loaded.
    bool isLoadFailureShown() const;
    QString loadFailureText() const;
    QPushButton *reloadButton() const;
    // The message under Open that no browser could open the report.
    bool isBrowserFailureShown() const;
    QString browserFailureText() const;

signals:
    // The report has been loaded and put on the page (ok) or could not be loaded.
    void reportLoaded(bool ok);

private:
    void loadReport();
    void reportLoadFinished(bool ok, const QString &detail);
    // A refused reply: the alert with Retry, whose answer calls `retry`. False for an accepted one.
    bool handleRefusal(const QVariant &reply, void (ResultViewController::*retry)());
    static QVariantMap currentBody();

    QUrl m_url;
    QVariantMap m_acceptedBody; // the last full upload the service accepted
    QString m_webURL;
    VerifiedPageView *m_report = nullptr;
    QPushButton *m_openButton = nullptr;
    QLabel *m_browserFailureLabel = nullptr;
};
