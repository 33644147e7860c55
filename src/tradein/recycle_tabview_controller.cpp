/*
 * Builds the eight pages into one stack, listens for page requests and for both ends of a
 * trade-in, and passes its own appearance calls on to the page it shows. updateTab defers each
 * switch to a later turn of the event loop, and on that turn checks the trade-in counter, the
 * asking page and the index before select runs. select tells the old page it disappears and is
 * left, then loads the new page and has it appear around the stack switch. m_shown records whether
 * the current page has been told it appeared, so that it is told it disappears only once.
 */
#include "tradein/recycle_tabview_controller.h"

#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "app/app_delegate.h"
#include "shell/exam_run_rules.h"
#include "tradein/exterior_result.h"
#include "tradein/customer_info_view_controller.h"
#include "tradein/price_pages.h"
#include "tradein/recycle_result_view_controller.h"
#include "tradein/recycle_view_controller.h"
#include "tradein/sms_verification_view_controller.h"
#include "tradein/upload_id_photo_view_controller.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

RecycleTabviewController::RecycleTabviewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(ExamRunRules::recycleContainerIdentifier());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    // The order of the pages is their index.
    m_stack->addWidget(new RecycleviewController);
    m_stack->addWidget(new EvaluateViewController);
    m_stack->addWidget(new ConfirmPriceViewController);
    m_stack->addWidget(new ConfirmTestResultViewController);
    m_stack->addWidget(new CustomerInfoViewController);
    m_stack->addWidget(new SMSVerificationViewController);
    m_stack->addWidget(new UploadIdPhotoViewController);
    m_stack->addWidget(new RecycleResultViewController);
    m_stack->setCurrentIndex(0);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("RecycleTabUpdated"), [this](const QVariantMap &userInfo) { updateTab(userInfo); });
    // Finish and abandonment run the same endTradeIn, so both clear exactly the same state.
    for (const char *end : {"RecycleComplete", "RecycleAbandoned"})
        center.addObserver(this, QLatin1String(end), [this](const QVariantMap &) { endTradeIn(); });
}

RecycleTabviewController::~RecycleTabviewController()
{
    // The observers' lambdas capture this, so they must be removed before the container is
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

TradeInPage *RecycleTabviewController::pageAt(int index) const
{
    // QStackedWidget::widget gives null for an index out of range, and qobject_cast keeps it null;
    // select and the appearance methods use the result without a check, so the index must lie in
    // 0..kPageCount-1.
    return qobject_cast<TradeInPage *>(m_stack->widget(index));
}

void RecycleTabviewController::updateTab(const QVariantMap &userInfo)
{
    // A missing or non-numeric "tab" reads as 0, the first page.
    const int index = userInfo.value(QStringLiteral("tab")).toInt();
    // Without "from" this is null, and the check against the current page below is skipped.
    const QObject *from = userInfo.value(QStringLiteral("from")).value<QObject *>();
    // Applied after the poster has returned, in the order of the posts.
    QTimer::singleShot(0, this, [this, index, from, trade = m_ended] {
        // `trade` holds m_ended as it was at the post: a request made while m_ended was 2 and
        // answered after an end has raised it to 3 is dropped.
        if (trade != m_ended)
            return; // asked for in a trade-in that has ended since
        if (from && from != currentPage())
            return; // asked for by a page the operator has left since (an answer that came late)
        // This range check keeps pageAt from returning null into select.
        if (index < 0 || index >= kPageCount) {
            QuenvoLogSender::sharedInstance().addLog(QStringLiteral("RecycleTabUpdated: no page %1").arg(index), 3u);
            return;
        }
        if (index != m_selected)
            select(index);
    });
}

void RecycleTabviewController::select(int index)
{
    TradeInPage *old = currentPage();
    // After endTradeIn or the container's own disappearance, the old page has already been told,
    // so it is not told again.
    if (m_shown && old) {
        old->viewWillDisappear();
        old->leave(TradeInPage::Leaving::ForAnotherPage);
    }
    m_selected = index;
    TradeInPage *page = currentPage();
    // The new page is loaded and told it will appear before the stack shows it, and is told it
    // appeared only after the switch.
    page->loadViewIfNeeded();
    page->viewWillAppear();
    m_stack->setCurrentIndex(index);
    page->viewDidAppear();
    m_shown = true;
}

void RecycleTabviewController::endTradeIn()
{
    // The shown page gets viewWillDisappear but not leave(); every page is then ended through
    // endTradeIn.
    if (m_shown)
        currentPage()->viewWillDisappear();
    m_shown = false;
    // With m_underWay false, the container's next appearance starts a new trade-in and fetches the
    // exterior result again.
    m_underWay = false;
    // This invalidates every page switch still waiting in the event loop.
    ++m_ended;
    for (int i = 0; i < kPageCount; ++i)
        pageAt(i)->endTradeIn();
    ExteriorResultFetch::forget();
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setOrderID(std::nullopt);
        app->setUserID(std::nullopt);
        app->setEvaluatedPrice(std::nullopt);
        app->setRecoveryPrice(std::nullopt);
        app->setPhoneNum(QString());
    }
    // This goes back to page 0 without select, so no page is told it appears now; the container's
    // next viewWillAppear does that.
    m_selected = 0;
    m_stack->setCurrentIndex(0);
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("trade-in ended"), 1u);
}

void RecycleTabviewController::viewWillAppear()
{
    if (!m_underWay) {
        // A new trade-in: the partner's record of the exterior is asked for at once, so the price
        // pages can state it.
        m_underWay = true;
        ExteriorResultFetch::fetch();
    }
    TradeInPage *page = currentPage();
    page->loadViewIfNeeded();
    page->viewWillAppear();
}

void RecycleTabviewController::viewDidAppear()
{
    // This is set before the page hears viewDidAppear, so a switch made from inside that call
    // still tells this page it is left.
    m_shown = true;
    currentPage()->viewDidAppear();
}

void RecycleTabviewController::viewWillDisappear()
{
    if (m_shown) {
        currentPage()->viewWillDisappear();
        // WithTheContainer, unlike ForAnotherPage, lets a page keep work meant to survive the
        // container being hidden; for example, the receipt page drops its fetch only for
        // ForAnotherPage.
        currentPage()->leave(TradeInPage::Leaving::WithTheContainer);
    }
    m_shown = false;
}
