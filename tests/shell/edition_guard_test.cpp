// This edition cannot reach the trade-in flow: the shipped window has no control that leads into
// it and the page host keeps no trade-in page but the evaluation page's place; the partner
// editions' flags, switched on in a test, give the run its trade-in rows.
#include "shell_test_fixture.h"

#include "app/run_order.h"
#include "shell/left_bottom_view_controller.h"
#include "shell/tab_view_controller.h"

#include <QPushButton>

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
