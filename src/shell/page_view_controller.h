#pragma once
// A page of the main window (a test screen, the result page, an information page). The page host
// tells a page when it is about to be shown, has been shown and is about to leave, in that order,
// the way a view controller's appearance calls arrive.
#include <QString>
#include <QWidget>

class PageViewController : public QWidget
{
    Q_OBJECT
public:
    explicit PageViewController(QWidget *parent = nullptr) : QWidget(parent) {}

    // The key of the page's side-list row ("Keyboard", "ResultPage", ...).
    const QString &pageIdentifier() const { return m_pageIdentifier; }
    void setPageIdentifier(const QString &identifier) { m_pageIdentifier = identifier; }

    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

private:
    QString m_pageIdentifier;
};
