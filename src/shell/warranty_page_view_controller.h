#pragma once
// The warranty page: the public warranty coverage page of the examined machine, looked up by its
// serial number, shown inside the window. Each showing loads the page afresh into a new web view,
// which goes on the page once it has loaded; until then a busy indicator runs. A page that cannot
// be loaded shows the reason and a Retry instead of spinning on.
#include "shell/page_view_controller.h"

#include <QUrl>

class QPushButton;
class VerifiedPageView;

class WarrantyPageViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit WarrantyPageViewController(QWidget *parent = nullptr);
    ~WarrantyPageViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;

    void StartSpinning();
    void StopSpinning();
    bool isSpinning() const;

    // The address of the current showing.
    QUrl pageUrl() const { return m_url; }
    // The web view of the current showing (null once the page has been left).
    QWidget *warrantyWebView() const;
    // Whether the web view is in the page's area.
    bool isPageShown() const;
    bool isLoadFailureShown() const;
    QPushButton *retryButton() const;

signals:
    // The current showing's page was put in the area (true) or could not be loaded (false).
    void pageLoaded(bool ok);

private:
    void loadPage();
    void pageLoadFinished(bool ok, const QString &detail);

    QUrl m_url;
    VerifiedPageView *m_page = nullptr;
};
