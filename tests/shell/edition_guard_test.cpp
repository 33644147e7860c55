// This edition cannot reach the trade-in flow: the shipped window has no control that leads into
// it and the page host keeps no trade-in page but the evaluation page's place; the partner
// editions' flags, switched on in a test, give the run its trade-in rows. A partner edition keeps
// the trade-in controls and pages, and its Recycle button holds the shell until the trade-in's
// Finish gives it back.
#include "shell_test_fixture.h"

#include "app/custom_util.h"
#include "app/run_order.h"
#include "shell/left_bottom_view_controller.h"
#include "shell/run_state.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/top_view_controller.h"
#include "support/partner_service_fixture.h"
#include "support/qstring_printer.h"
#include "app/launch_sequence_alerts.h"
#include "service/quenvo_log_sender.h"
#include "tradein/recycle_tabview_controller.h"
#include "tradein/recycle_view_controller.h"
#include "tradein/tradein_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using EditionGuard = ShellRunTest;

TEST_F(EditionGuard, NoTradeInControlOrPageInTheShippedWindow)
{
    ControllCenter::shared().setLaunchValues();
    startRun(notebookMachine(), {1001, 1002, 1013});
    SplitViewController split;
    open(split);
    const QStringList tradeInNames{"RecycleButton", "SellButton", "EvaluateWebViewButton", "EvaluateButton"};
    const QStringList tradeInTitles{"Sell", "Selling", "Evaluate", "Evaluating", "Trade-in"};
    for (const QPushButton *button : split.findChildren<QPushButton *>()) {
        EXPECT_FALSE(tradeInNames.contains(button->objectName())) << button->objectName().toStdString();
        EXPECT_FALSE(tradeInTitles.contains(button->text())) << button->text().toStdString();
    }
    EXPECT_EQ(split.bottomPanel()->recycleButton(), nullptr);

    const QStringList pages = TabViewController::TabItemArray();
    for (const char *tradeIn : {"ExteriorAndAccessory", "BRKCosmetics", "TavloCosmetics", "RecycleTabView"})
        EXPECT_FALSE(pages.contains(tradeIn)) << tradeIn;
    EXPECT_EQ(pages.last(), "EvaluateWebView");
    EXPECT_FALSE(delegate().allKeys().contains("ExteriorAndAccessory"));
    EXPECT_FALSE(delegate().allKeys().contains("TavloCosmetics"));
}

TEST(EditionFlags, PartnerFlagsGiveTheRunItsTradeInRows)
{
    const QVariantMap rule{{"EXAM_AUTO_ITEMS", QVariantList{1001, 1013}}, {"EXAM_MANUAL_ITEMS", QVariantList{}}};
    EditionFlags shipped;
    const RunOrder plain = RunOrderBuilder::build(rule, shipped, ModelFacts{});
    EXPECT_EQ(plain.allKeys.first(), "Keyboard");
    EXPECT_EQ(plain.allKeys.at(plain.allKeys.size() - 5), "ResultPage");

    EditionFlags partner;
    partner.noRecycleMode = false;
    partner.briskoVersion = true;
    partner.tavloVersion = true;
    const RunOrder run = RunOrderBuilder::build(rule, partner, ModelFacts{});
    EXPECT_EQ(run.allKeys.mid(0, 5), (QStringList{"ExteriorAndAccessory", "separator", "BRKCosmetics", "separator", "Keyboard"}));
    EXPECT_EQ(run.allKeys.at(run.allKeys.size() - 5), "TavloCosmetics");
    EXPECT_FALSE(run.allKeys.contains("ResultPage"));
    EXPECT_EQ(run.checkKeys.mid(0, 4), (QList<int>{-1, -3, -1, -3}));
    EXPECT_EQ(run.testCount, 2); // the trade-in rows are no exams
}

namespace {

class PartnerEdition : public ShellRunTest
{
protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        // The exterior page the run opens on fetches the partner's visual exam.
        partner = std::make_unique<PartnerServiceFixture>();
        partner->trustAlso(serviceFixture());
    }
    void TearDown() override
    {
        partner.reset();
        ControllCenter::shared().setLaunchValues();
        ShellRunTest::TearDown();
    }

    // A run of the BRK partner edition, shown.
    std::unique_ptr<SplitViewController> startBrkRun()
    {
        ControllCenter::shared().setLaunchValues(Edition::partnerBrk);
        startRun(notebookMachine(), {1001, 1002, 1013});
        auto split = std::make_unique<SplitViewController>();
        split->show();
        open(*split);
        return split;
    }

    // A mouse click on a side-list row, as the operator makes it.
    static void clickRow(SplitViewController &split, const QString &key)
    {
        QListWidget *list = split.sideList()->menuTable();
        const int row = int(RunState::allKeys().indexOf(key));
        ASSERT_GE(row, 0) << key.toStdString();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<PartnerServiceFixture> partner;
};

} // namespace

TEST_F(PartnerEdition, KeepsTheTradeInControlsAndPages)
{
    const struct
    {
        Edition edition;
        const char *questionnaire;
        const char *otherQuestionnaire;
    } cases[] = {{Edition::partnerBrk, "BRKCosmetics", "TavloCosmetics"},
                 {Edition::partnerTavlo, "TavloCosmetics", "BRKCosmetics"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.questionnaire);
        ControllCenter::shared().setLaunchValues(c.edition);
        startRun(notebookMachine(), {1001, 1002, 1013});
        SplitViewController split;
        open(split);
        QPushButton *recycle = split.bottomPanel()->recycleButton();
        ASSERT_NE(recycle, nullptr);
        EXPECT_TRUE(recycle->isEnabled());
        EXPECT_EQ(recycle->text(), CustomUtil::localizedString("Sell"));
        ASSERT_NE(split.topBar()->sellButton(), nullptr);
        ASSERT_NE(split.topBar()->evaluateButton(), nullptr);
        EXPECT_EQ(split.topBar()->sellButton()->text(), CustomUtil::localizedString("Sell"));

        const QStringList pages = TabViewController::TabItemArray();
        for (const char *tradeIn : {"ExteriorAndAccessory", "RecycleTabView", c.questionnaire})
            EXPECT_TRUE(pages.contains(tradeIn)) << tradeIn;
        EXPECT_FALSE(pages.contains(c.otherQuestionnaire));
        EXPECT_EQ(pages.last(), "EvaluateWebView");
        // The run opens on its first row, the exterior page, and the list shows that row.
        EXPECT_EQ(shownPage(split), "ExteriorAndAccessory");
        EXPECT_EQ(split.sideList()->selectedRow(), 0);
    }
}

TEST_F(PartnerEdition, RecycleHoldsTheShellUntilTheTradeInFinishes)
{
    const std::unique_ptr<SplitViewController> run = startBrkRun();
    SplitViewController &split = *run;
    LeftBottomViewController *bottom = split.bottomPanel();
    TopViewController *top = split.topBar();
    TableViewController *list = split.sideList();
    const QList<QPushButton *> held{bottom->contactButton(), bottom->warrantyButton(), top->autoRunButton(),
                                    top->evaluateButton()};

    // First press: the trade-in's first page; the shell's other ways out are closed, the button
    // itself stays the way out of the trade-in.
    bottom->recycleButton()->click();
    ASSERT_TRUE(shows(split, "RecycleTabView")) << shownPage(split).toStdString();
    auto *container = qobject_cast<RecycleTabviewController *>(split.pageHost()->currentPage());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->selectedIndex(), RecycleTabviewController::ChooseStoreTab);
    EXPECT_EQ(bottom->recycleButton()->text(), CustomUtil::localizedString("Selling"));
    EXPECT_TRUE(bottom->recycleButton()->isEnabled());
    for (QPushButton *b : held)
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(list->isDimmed());

    // A click on an exam, or a key, leaves the trade-in where it is.
    clickRow(split, "Display");
    settle();
    EXPECT_EQ(shownPage(split), "RecycleTabView");
    QTest::keyClick(list->menuTable(), Qt::Key_Down);
    settle();
    EXPECT_EQ(shownPage(split), "RecycleTabView");

    // Finish gives the shell back and leaves the receipt for the first row's page.
    TradeInLook::postTab(RecycleTabviewController::FinishTab);
    ASSERT_TRUE(waitUntil([&] { return container->selectedIndex() == RecycleTabviewController::FinishTab; }));
    NotificationCenter::defaultCenter().post(QStringLiteral("RecycleComplete"));
    EXPECT_TRUE(shows(split, "ExteriorAndAccessory"));
    for (QPushButton *b : held)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(list->isDimmed());
    EXPECT_EQ(bottom->recycleButton()->text(), CustomUtil::localizedString("Sell"));
    EXPECT_EQ(top->sellButton()->text(), CustomUtil::localizedString("Sell"));
    EXPECT_EQ(list->selectedRow(), 0);
    EXPECT_EQ(shownPage(split), "ExteriorAndAccessory");
    clickRow(split, "Display");
    EXPECT_TRUE(shows(split, "Display")) << shownPage(split).toStdString();

    // The next press opens a new trade-in, on its first page.
    bottom->recycleButton()->click();
    EXPECT_TRUE(shows(split, "RecycleTabView")) << shownPage(split).toStdString();
    waitUntil([&] { return container->selectedIndex() == RecycleTabviewController::ChooseStoreTab; });
    EXPECT_EQ(container->selectedIndex(), RecycleTabviewController::ChooseStoreTab);
    EXPECT_TRUE(list->isDimmed());
}

TEST_F(PartnerEdition, SellsSecondPressAbandonsTheTradeInOnceConfirmed)
{
    const std::unique_ptr<SplitViewController> run = startBrkRun();
    SplitViewController &split = *run;
    LeftBottomViewController *bottom = split.bottomPanel();
    bottom->recycleButton()->click();
    ASSERT_TRUE(shows(split, "RecycleTabView")) << shownPage(split).toStdString();
    auto *container = qobject_cast<RecycleTabviewController *>(split.pageHost()->currentPage());
    ASSERT_NE(container, nullptr);
    auto *store = qobject_cast<RecycleviewController *>(container->currentPage());
    ASSERT_NE(store, nullptr);
    QTest::keyClicks(store->StoreCodeField, "S-100");
    store->StartButton->click();
    ASSERT_TRUE(waitUntil([&] { return container->selectedIndex() == RecycleTabviewController::EvaluatePriceTab; }));
    ASSERT_TRUE(delegate().orderID());
    partner->service().clearRequests();

    // The operator keeps the trade-in: nothing changes.
    QStringList asked;
    LaunchAlerts::setResponderForTesting([&](const AlertSpec &alert) {
        asked << alert.message;
        return LaunchAlerts::kFirstButton;
    });
    bottom->recycleButton()->click();
    settle();
    EXPECT_EQ(asked, QStringList{CustomUtil::langStr("LOCALIZE_TRADEIN_ABANDON")});
    EXPECT_EQ(shownPage(split), "RecycleTabView");
    EXPECT_EQ(container->selectedIndex(), RecycleTabviewController::EvaluatePriceTab);
    EXPECT_TRUE(split.sideList()->isDimmed());

    // And abandons it: the shell comes back as after Finish, the order is forgotten, nothing more
    // goes to the partner.
    LaunchAlerts::setResponderForTesting([&](const AlertSpec &alert) {
        asked << alert.message;
        return LaunchAlerts::kFirstButton + 1;
    });
    bottom->recycleButton()->click();
    EXPECT_TRUE(shows(split, "ExteriorAndAccessory")) << shownPage(split).toStdString();
    settle();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(split.sideList()->isDimmed());
    EXPECT_EQ(bottom->recycleButton()->text(), CustomUtil::localizedString("Sell"));
    for (QPushButton *b : {bottom->contactButton(), bottom->warrantyButton(), split.topBar()->autoRunButton()})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(delegate().orderID());
    EXPECT_TRUE(store->StoreCodeField->text().isEmpty());
    for (const auto &request : partner->service().requests())
        EXPECT_NE(request.path, partner_service::kPathRecycleData) << request.rawBody;
}

// The question itself on the program's window: Return and Escape go on with the trade-in, only its
// own button abandons it, and a question that the program's end closes answers nothing.
TEST_F(PartnerEdition, AbandonQuestionGoesOnUnlessAbandonIsPressed)
{
    const std::unique_ptr<SplitViewController> run = startBrkRun();
    LeftBottomViewController *bottom = run->bottomPanel();
    bottom->recycleButton()->click();
    ASSERT_TRUE(shows(*run, "RecycleTabView")) << shownPage(*run).toStdString();
    QuenvoLogSender::sharedInstance().resetForTesting();
    LaunchAlerts::setResponderForTesting({});
    LaunchAlerts::setMainWindow(run.get());
    std::vector<int> ended;
    LaunchAlerts::setTerminatorForTesting([&](int status) { ended.push_back(status); });
    QObject observer;
    int abandoned = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("RecycleAbandoned"),
                                                    [&](const QVariantMap &) { ++abandoned; });
    const auto openQuestion = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                return box;
        return static_cast<QMessageBox *>(nullptr);
    };
    // Sell's second press, answered by `answer` once the question is up; returns when it is gone.
    const auto ask = [&](const std::function<void(QMessageBox *)> &answer) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = waitUntil([&] { return openQuestion() != nullptr; });
            if (shown)
                answer(openQuestion());
        });
        bottom->recycleButton()->click();
        settle();
        return shown;
    };
    const auto loggedAbandon = [] {
        for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs())
            if (line.contains("trade-in abandoned"))
                return true;
        return false;
    };

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ASSERT_TRUE(ask([key](QMessageBox *box) { QTest::keyClick(box, key); })) << key;
        EXPECT_EQ(abandoned, 0) << key;
        EXPECT_EQ(shownPage(*run), "RecycleTabView") << key;
    }
    ASSERT_TRUE(ask([](QMessageBox *) { LaunchAlerts::terminate(0); }));
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_EQ(abandoned, 0);
    EXPECT_FALSE(loggedAbandon());

    LaunchAlerts::setTerminatorForTesting([&](int status) { ended.push_back(status); }); // not ending any more
    ASSERT_TRUE(ask([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == CustomUtil::langStr("LOCALIZE_TRADEIN_ABANDON_CONFIRM"))
                button->click();
    }));
    EXPECT_EQ(abandoned, 1);
    EXPECT_TRUE(loggedAbandon());
    EXPECT_TRUE(shows(*run, "ExteriorAndAccessory")) << shownPage(*run).toStdString();
    LaunchAlerts::setMainWindow(nullptr);
    LaunchAlerts::setTerminatorForTesting({});
}
