/*
 * Shows the news table and reacts to it. The constructor builds the title and a two-column table,
 * loads the built-in articles and fills the table through reloadData. A click on a title cell
 * opens that row's link from m_testDataArray. A header click stably sorts the array and rebuilds
 * every row, so the table always mirrors the array's order. viewDidAppear logs each showing and,
 * on the notebook models its check selects, makes a new HID manager, opens it and closes it at
 * once.
 */
#include "shell/home_page_view_controller.h"

#include "app/custom_util.h"
#include "platform/hid_manager.h"
#include "service/quenvo_log_sender.h"
#include "shell/hyperlink.h"
#include "shell/page_addresses.h"
#include "shell/run_state.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTableWidget>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The sort and click handlers compare only against titleColumn, so sorting treats any other column
// as the date.
enum Column { dateColumn = 0, titleColumn = 1 };

void log(const QString &text)
{
    // Every home-page log entry is stamped with the current local time and level 1.
    QuenvoLogSender::sharedInstance().addLog(text, QDateTime::currentDateTime(), 1);
}

} // namespace

HomePageViewController::HomePageViewController(QWidget *parent) : PageViewController(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *viewForTitle = new QWidget(this);
    viewForTitle->setObjectName(QStringLiteral("ViewForTitle"));
    auto *titleLayout = new QVBoxLayout(viewForTitle);
    m_titleLabel = new QLabel(viewForTitle);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(24);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    titleLayout->addWidget(m_titleLabel);
    layout->addWidget(viewForTitle);

    m_articleTableView = new QTableWidget(0, 2, this);
    m_articleTableView->setObjectName(QStringLiteral("ArticleTableView"));
    m_articleTableView->setHorizontalHeaderLabels({QStringLiteral("date"), QStringLiteral("title")});
    m_articleTableView->verticalHeader()->hide();
    m_articleTableView->horizontalHeader()->setStretchLastSection(true);
    m_articleTableView->horizontalHeader()->setSortIndicatorShown(true);
    m_articleTableView->horizontalHeader()->setSectionsClickable(true);
    m_articleTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_articleTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_articleTableView, 1);

    connect(m_articleTableView, &QTableWidget::cellClicked, this, &HomePageViewController::tableItemClicked);
    connect(m_articleTableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &HomePageViewController::sortDescriptorsDidChange);

    m_titleLabel->setText(CustomUtil::localizedString(QStringLiteral("News_Page_Title")));
    m_testDataArray = builtInArticles();
    reloadData();
}

HomePageViewController::~HomePageViewController() = default;

QList<ArticleObject> HomePageViewController::builtInArticles()
{
    // The time is built in the system time zone, so the stored seconds value depends on the
    // machine's zone; dateText also uses the local zone and shows the same wall-clock time back.
    const QDateTime published(QDate(2019, 9, 23), QTime(21, 0), QTimeZone::systemTimeZone());
    return {ArticleObject(double(published.toSecsSinceEpoch()),
                          CustomUtil::localizedString(QStringLiteral("Official_Website")),
                          PageAddresses::officialWebSite().toString())};
}

QString HomePageViewController::dateText(double dateWithTimeInterval)
{
    // The cast drops the fractional seconds: for example, 90.9 and 90 give the same text.
    return QDateTime::fromSecsSinceEpoch(qint64(dateWithTimeInterval), QTimeZone::systemTimeZone())
        .toString(QStringLiteral("MM/dd HH:mm"));
}

void HomePageViewController::reloadData()
{
    // setRowCount drops rows past the new count and setItem replaces each remaining cell, so a
    // reload after sorting leaves no stale rows.
    m_articleTableView->setRowCount(int(m_testDataArray.size()));
    const QColor labelColour = palette().color(QPalette::WindowText);
    for (int row = 0; row < m_testDataArray.size(); ++row) {
        const ArticleObject &article = m_testDataArray.at(row);
        m_articleTableView->setItem(row, dateColumn, new QTableWidgetItem(dateText(article.dateWithTimeInterval)));
        // The title is a link; the table's click action opens it, so the label lets clicks through.
        auto *item = new QTableWidgetItem(article.title);
        // The link is also stored on the plain item under Qt::UserRole, but the click handler
        // reads it from the array by row, which the sort keeps in step with the table.
        item->setData(Qt::UserRole, article.link);
        m_articleTableView->setItem(row, titleColumn, item);
        auto *link = new QLabel(Hyperlink::hyperlinkFromString(article.title, QUrl(article.link), labelColour));
        link->setTextFormat(Qt::RichText);
        link->setAttribute(Qt::WA_TransparentForMouseEvents);
        link->setAutoFillBackground(true);
        m_articleTableView->setCellWidget(row, titleColumn, link);
    }
}

void HomePageViewController::viewDidAppear()
{
    log(QStringLiteral("Home View Did Appear"));
    if (!RunState::modelIdentifier().contains(QLatin1String("MacBook")))
        return;
    // Opening a manager on the keyboards once is enough for the system to ask for input
    // monitoring; it is closed at once, before any input arrives.
    m_hidManager = platform::createHidManager();
    m_hidManager->setDeviceMatchingMultiple({platform::HidDeviceMatch{1, 6}});
    m_hidManager->registerInputValueCallback([](const platform::HidValue &value) { Q_UNUSED(value.usagePage); });
    m_hidManager->scheduleWithMainRunLoop();
    m_hidManager->open();
    m_hidManager->close();
}

void HomePageViewController::tableItemClicked(int row, int column)
{
    log(QStringLiteral("Home View Table Clicked Row: %1 ,Cokumn: %2").arg(row).arg(column));
    // The bounds check keeps at() inside the array whatever row the signal reports.
    if (column != titleColumn || row < 0 || row >= m_testDataArray.size())
        return;
    // StrictMode makes a malformed link invalid instead of being repaired. A link without a
    // scheme, such as a bare host name, is never opened.
    const QUrl url(m_testDataArray.at(row).link, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        QDesktopServices::openUrl(url);
}

void HomePageViewController::sortDescriptorsDidChange(int column, Qt::SortOrder order)
{
    // Titles compare in the user's locale order; dates compare as plain numbers.
    const auto less = [column](const ArticleObject &a, const ArticleObject &b) {
        return column == titleColumn ? a.title.localeAwareCompare(b.title) < 0
                                     : a.dateWithTimeInterval < b.dateWithTimeInterval;
    };
    // Descending order swaps the arguments instead of negating the result. This keeps the ordering
    // strict, as stable_sort needs, and equal articles keep their relative order either way.
    std::stable_sort(m_testDataArray.begin(), m_testDataArray.end(), [&](const ArticleObject &a, const ArticleObject &b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    reloadData();
}
