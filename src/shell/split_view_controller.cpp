/*
 * Builds the content of an exam run's main window: a horizontal splitter with the side column on
 * the left and the page host on the right. The page host gets its pages from makePage, which
 * matches the page classes by identifier and passes any other identifier to the test-screen
 * lookup. Appearance goes on to the page host, either through the public calls or once from
 * showEvent on the first show that is not spontaneous.
 */
#include "shell/split_view_controller.h"

#include "app/exam_item.h"
#include "app/notification_center.h"
#include "shell/contact_view_controller.h"
#include "shell/exam_run_rules.h"
#include "shell/left_bottom_view_controller.h"
#include "shell/progress_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"
#include "shell/warranty_page_view_controller.h"
#include "tradein/cosmetics_view_controllers.h"
#include "tradein/partner_web_pages.h"
#include "tradein/recycle_tabview_controller.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The page host receives the exam keys of the key-to-screen table, in the table's order.
QStringList screenTableKeys()
{
    QStringList keys;
    for (const TestViewController::ScreenTableEntry &entry : TestViewController::examKeyToClassName())
        keys.append(entry.examKey);
    return keys;
}
} // namespace

QWidget *SplitViewController::makePage(const QString &identifier)
{
    if (identifier == QLatin1String("ResultPage"))
        return new ResultViewController;
    if (identifier == QLatin1String("ContactPage"))
        return new ContactViewController;
    if (identifier == QLatin1String("WarrantyPage"))
        return new WarrantyPageViewController;
    if (identifier == ExamRunRules::evaluatePageIdentifier())
        return new EvaluateWebViewController;
    // The trade-in pages, which only the partner editions' host keeps.
    if (identifier == ExamRunRules::recycleContainerIdentifier())
        return new RecycleTabviewController;
    if (identifier == ViewItemKey::exteriorAndAccessory())
        return new ExteriorAndAccessoryViewController;
    if (identifier == ViewItemKey::brkCosmetics())
        return new BRKCosmeticsViewController;
    if (identifier == ViewItemKey::tavloCosmetics())
        return new TavloRecycleCosmeticsViewController;
    // Any other identifier is taken as an exam key; the test-screen lookup decides, and may return
    // null.
    return TestViewController::viewControllerWithExamKey(identifier);
}

SplitViewController::SplitViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    auto *left = new QWidget(m_splitter);
    left->setObjectName(QStringLiteral("SideColumn"));
    // The side column stays between 240 and 300 wide; the page host takes the rest of the width
    // through its stretch factor.
    left->setMinimumWidth(240);
    left->setMaximumWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_top = new TopViewController(left);
    // A partner edition's bar has a second row (Sell and Evaluate).
    m_top->setFixedHeight(m_top->sellButton() ? 116 : 70);
    m_progress = new ProgressViewController(left);
    m_sideList = new TableViewController(left);
    m_bottom = new LeftBottomViewController(left);
    leftLayout->addWidget(m_top);
    leftLayout->addWidget(m_progress);
    leftLayout->addWidget(m_sideList, 1);
    leftLayout->addWidget(m_bottom);

    // The page host reads the run's keys while it is being built, so the run state must already
    // hold them by now.
    m_pageHost = new TabViewController(screenTableKeys(), &SplitViewController::makePage, m_splitter);
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_pageHost);
    m_splitter->setStretchFactor(1, 1);
    // The dividers cannot be dragged.
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->setEnabled(false);
}

SplitViewController::~SplitViewController() = default;

void SplitViewController::viewWillAppear()
{
    m_pageHost->viewWillAppear();
}

void SplitViewController::viewDidAppear()
{
    // Setting the flag here stops showEvent from firing appearance a second time when a caller has
    // already done it before the view is shown.
    m_appeared = true;
    m_pageHost->viewDidAppear();
}

void SplitViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (for example, restoring a minimized
    // window) and do not count as the first appearance.
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    viewWillAppear();
    // The host's did-appear runs on the next turn of the event loop, after the show has been
    // handled; the host is called directly because the flag is already set.
    QTimer::singleShot(0, this, [this] { m_pageHost->viewDidAppear(); });
}
