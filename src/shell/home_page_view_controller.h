#pragma once
// The home page: a news table of articles, each with a date and a title that links to an address.
// The list is built in and holds one article, the product's web site. Shown on a notebook, the
// page opens and closes a HID manager on the keyboards, which on a Mac makes the system ask the
// operator for input-monitoring access before the keyboard test needs it.
#include "shell/page_view_controller.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QTableWidget;

namespace platform {
class HidManager;
}

struct ArticleObject
{
    ArticleObject(double time, const QString &articleTitle, const QString &articleLink)
        : dateWithTimeInterval(time), title(articleTitle), link(articleLink) {}
    double dateWithTimeInterval = 0; // seconds since 1 January 1970 (UTC)
    QString title;
    QString link;
};

class HomePageViewController : public PageViewController
{
    Q_OBJECT
public:
    explicit HomePageViewController(QWidget *parent = nullptr);
    ~HomePageViewController() override;

    void viewDidAppear() override;

    // The built-in list: the product's web site, dated 23 September 2019, 21:00 local time.
    static QList<ArticleObject> builtInArticles();
    // "MM/dd HH:mm" in the local time zone.
    static QString dateText(double dateWithTimeInterval);

    // A click on a cell (row -1: below the last article); only the title column opens a link.
    void tableItemClicked(int row, int column);
    // Sorts the articles by a column ("date" or "title") and reloads the table.
    void sortDescriptorsDidChange(int column, Qt::SortOrder order);

    const QList<ArticleObject> &testDataArray() const { return m_testDataArray; }
    QTableWidget *articleTableView() const { return m_articleTableView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    // The HID manager of the last showing on a notebook (null before, and on other models).
    platform::HidManager *hidManager() const { return m_hidManager.get(); }

private:
    void reloadData();

    QList<ArticleObject> m_testDataArray;
    std::unique_ptr<platform::HidManager> m_hidManager;
    QTableWidget *m_articleTableView = nullptr;
    QLabel *m_titleLabel = nullptr;
};
