#pragma once
// The trade-in page container: the eight pages of the appraisal after the exam (store code, price
// summary, price entry, result confirmation, customer details, SMS code, ID photos, receipt), one
// shown at a time. Pages never call each other: each asks for a page by posting
// "RecycleTabUpdated" with {"tab": index} (and "from": the page asking); the container switches on
// a later turn of the event loop, so a page that posts and goes on working finishes first. Asking
// for the page already shown changes nothing, and a page that is no longer shown when its request's
// turn comes moves nobody on. The page left is told (TradeInPage::leave): its requests under way
// are dropped.
// One trade-in at a time: it begins when the container is first shown after the last one ended
// (the partner's exterior result is fetched then), and it ends with Finish ("RecycleComplete") or
// when the operator abandons it ("RecycleAbandoned"). Its end drops every request and page switch
// still under way, forgets the customer's data on every page and in the shared state, and brings
// the container back to its first page for the next customer.
#include "shell/page_view_controller.h"

#include <QVariantMap>

class QStackedWidget;
class TradeInPage;

class RecycleTabviewController : public PageViewController
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 8;
    enum Page { ChooseStoreTab, EvaluatePriceTab, EnterPriceTab, ComfirmResultTab, CustomerInfoTab,
                SmsVerificationTab, UploadIdTab, FinishTab };

    explicit RecycleTabviewController(QWidget *parent = nullptr);
    ~RecycleTabviewController() override;

    int selectedIndex() const { return m_selected; }
    TradeInPage *pageAt(int index) const;
    TradeInPage *currentPage() const { return pageAt(m_selected); }

    // Handler of "RecycleTabUpdated".
    void updateTab(const QVariantMap &userInfo);

    // Ends the trade-in under way (see above).
    void endTradeIn();

    // The container's own appearance reaches the page it shows.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void select(int index);

    QStackedWidget *m_stack = nullptr;
    int m_selected = 0;
    bool m_shown = false;
    bool m_underWay = false;
    // Counts the trade-ins that ended: a page switch asked for in an earlier one is not made.
    int m_ended = 0;
};
