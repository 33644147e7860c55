#include "shell/tab_view_controller.h"

#include "app/controll_center.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/page_view_controller.h"
#include "shell/run_state.h"
#include "shell/table_view_controller.h"
#include "shell/test_view_controller.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QStringList &tabItemArray()
{
    static QStringList pages;
    return pages;
}

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

PageViewController *asPage(QWidget *w)
{
    return qobject_cast<PageViewController *>(w);
}

} // namespace

TabViewController::TabViewController(const QStringList &screenKeys, PageMaker makePage, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The pages the run keeps, in the host's order, each made once for the host's whole life.
    m_identifiers = ExamRunRules::hostPageIdentifiers(screenKeys, RunState::allKeys(),
                                                      ControllCenter::shared().isPartnerEdition());
    for (const QString &id : std::as_const(m_identifiers)) {
        QWidget *page = makePage ? makePage(id) : nullptr;
        if (!page) {
            // A page without a maker still takes its place, so page numbers stay those of the list.
            log(QStringLiteral("No page for %1").arg(id), 3);
            page = new QLabel(id);
        }
        if (auto *p = asPage(page); p && p->pageIdentifier().isEmpty())
            p->setPageIdentifier(id);
        m_stack->addWidget(page);
    }

    // The first page: the first row's, which the host shows when it appears. That is the exam
    // that opens the run, or in a partner edition the exterior page ahead of the exams (a screen
    // made current here would claim the list's highlight for its own row when it appears).
    const QList<qint64> order = RunState::testOrder();
    const QStringList keys = RunState::allKeys();
    const int first = tabIndexOfIdentifier(keys.isEmpty() ? QString() : keys.first());
    if (first >= 0) {
        m_selected = first;
        m_stack->setCurrentIndex(first);
    } else if (m_stack->count() > 0) {
        m_selected = 0;
        m_stack->setCurrentIndex(0);
    }

    for (qint64 code : order)
        RunState::setExamResult(QString::number(code), ExamRunRules::markNotTested);

    tabItemArray() = m_identifiers;
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("tabUpdated"),
                                                    [this](const QVariantMap &) { updateTab(); });
    log(QStringLiteral("TabView Item Count = %1").arg(m_identifiers.size()), 2);
    RunState::setTabCount(int(m_identifiers.size()));
}

TabViewController::~TabViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QStringList TabViewController::TabItemArray()
{
    return tabItemArray();
}

int TabViewController::getTabNumWithTableRowNew(int row)
{
    const QStringList keys = RunState::allKeys();
    if (row < 0 || row >= keys.size())
        return -1;
    const QString key = ExamRunRules::pageIdentifierForRowKey(keys.at(row));
    const int page = int(tabItemArray().indexOf(key));
    if (page >= 0) {
        log(QStringLiteral("rowTitle: %1, rowNum: %2, TabNum: %3").arg(key).arg(row).arg(page), 1);
        return page;
    }
    log(QStringLiteral("rowTitle (%1: %2) Not Found In TabItemArray").arg(row).arg(key), 3);
    return -1;
}

int TabViewController::getTabNumWithIdentifier(const QString &identifier)
{
    const int page = int(tabItemArray().indexOf(identifier));
    if (page >= 0)
        log(QStringLiteral("Identifier: %1, TabNum: %2").arg(identifier).arg(page), 1);
    return page;
}

qsizetype TabViewController::getTableRowWithIdentifier(const QString &key)
{
    return RunState::allKeys().indexOf(key);
}

int TabViewController::tabIndexOfIdentifier(const QString &identifier) const
{
    return int(m_identifiers.indexOf(ExamRunRules::pageIdentifierForRowKey(identifier)));
}

int TabViewController::count() const
{
    return m_stack->count();
}

int TabViewController::selectedIndex() const
{
    return m_selected;
}

QWidget *TabViewController::pageAt(int index) const
{
    return m_stack->widget(index);
}

QWidget *TabViewController::currentPage() const
{
    return m_selected >= 0 ? m_stack->widget(m_selected) : nullptr;
}

void TabViewController::viewWillAppear()
{
    if (QWidget *top = window(); top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    if (auto *p = asPage(currentPage()))
        p->viewWillAppear();
    // A test screen selects its own row as it appears; a first page that is none (a partner
    // edition's exterior page) has the list show its row here.
    if (!qobject_cast<TestViewController *>(currentPage())) {
        RunState::setSelectedRow(0);
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    }
    RunState::setTabNumber(getTabNumWithTableRowNew(0));
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
}

void TabViewController::viewDidAppear()
{
    if (auto *p = asPage(currentPage()))
        p->viewDidAppear();
    if (RunState::initialed())
        return;
    const QStringList lacking = ExamRunRules::notAvailableKeys(RunState::isMacBook(), RunState::isComputerHost(),
                                                               RunState::modelNameFromWeb());
    for (const QString &key : lacking)
        TableViewController::NotAvailableBox(key);
    RunState::setInitialed(true);
}

bool TabViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the window ends the program. The shown page is left first, as a page change leaves
    // it: its sheet ends, its test stops without a verdict, and what it holds (load processes,
    // forced fans) is given back.
    if (watched == m_window && event->type() == QEvent::Close)
        if (auto *p = asPage(currentPage()))
            p->viewWillDisappear();
    return QWidget::eventFilter(watched, event);
}

void TabViewController::updateTab()
{
    const int n = RunState::tabNumber();
    if (n < 0)
        return;
    log(QStringLiteral("TabNumber Updated %1").arg(n), 2);
    if (n >= count()) {
        log(QStringLiteral("testDelegate.TabNumber %1 >= self.tabViewItems.count").arg(n), 3);
        RunState::setTabNumber(m_selected);
        return;
    }
    // The switch happens on a later turn of the event loop, with the TabNumber of that moment.
    QTimer::singleShot(0, this, [this] {
        const int page = RunState::tabNumber();
        if (page >= 0 && page < count())
            selectPage(page);
    });
}

void TabViewController::selectPage(int index)
{
    if (index == m_selected)
        return;
    log(QStringLiteral("did select TabViewItem Index: %1").arg(index), 3);
    if (auto *old = asPage(currentPage()))
        old->viewWillDisappear();
    m_selected = index;
    auto *page = asPage(m_stack->widget(index));
    if (page)
        page->viewWillAppear();
    m_stack->setCurrentIndex(index);
    // A page that hands the run over while it appears (its test ends at once) has asked for
    // another page by now; that request stands.
    const int requested = RunState::tabNumber();
    if (page)
        page->viewDidAppear();
    if (RunState::tabNumber() != requested)
        return;
    tabViewDidSelect(index);
}

void TabViewController::tabViewDidSelect(int index)
{
    log(QStringLiteral("after [super tabView:%1 didSelectTabViewItem:%2]")
            .arg(QStringLiteral("TablessTabView"), m_identifiers.value(index)),
        3);
    if (index >= 0 && index < count())
        RunState::setTabNumber(index);
}
