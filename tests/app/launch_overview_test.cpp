// The overview page's rows and Start, and the window pieces used when the content changes.
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/custom_util.h"
#include "platform/sim_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/window_furniture.h"

namespace {

QStringList keysOf(const QList<QPair<QString, QString>> &rows)
{
    QStringList keys;
    for (const auto &row : rows)
        keys.append(row.first);
    return keys;
}

TEST(OverviewRows, OneDiskWithTwoVolumesShowsOneModelRow)
{
    OverviewFacts f;
    f.mountPaths = {"file:///", "file:///System/Volumes/Data"};
    f.diskModels = {"APPLE SSD AP0512M"};
    f.volumeCapacity = {QVariantList{"212.48 GB", "499.96 GB"}, QVariantList{"100 GB", "499.96 GB"}};
    const auto rows = OverviewRows::build(f);
    ASSERT_EQ(rows.size(), 11 + 3);
    EXPECT_EQ(keysOf(rows).mid(11), (QStringList{"LOCALIZE_COMMON_MODEL_NAME", "LOCALIZE_COMMON_DISK_CAPACITY",
                                                 "LOCALIZE_COMMON_DISK_CAPACITY"}));
    EXPECT_EQ(rows[11].second, "APPLE SSD AP0512M");
    EXPECT_TRUE(rows[12].second.contains("212.48 GB"));
    EXPECT_TRUE(rows[12].second.contains("499.96 GB"));
}

TEST(OverviewRows, MissingFactsShowUnknownAndNeverReadPastTheModels)
{
    OverviewFacts f;
    f.mountPaths = {"file:///", "file:///Volumes/Backup/", "file:///Volumes/Stick/"};
    f.diskModels = {}; // no model known
    const auto rows = OverviewRows::build(f);
    EXPECT_EQ(rows[0].second, "Unknown");
    EXPECT_EQ(rows[8].second, "Unknown MB");
    EXPECT_EQ(rows[9].second, "Unknown");  // battery health
    EXPECT_EQ(rows[10].second, "Unknown"); // cycle count
    EXPECT_EQ(rows[11].second, "No Model Name");
    EXPECT_EQ(keysOf(rows).mid(11).count("LOCALIZE_COMMON_MODEL_NAME"), 1); // later volumes lie below "file:///"
}

TEST(OverviewRows, EveryTitleIsInTheOperatorsLanguage)
{
    OverviewFacts f;
    f.mountPaths = {"file:///"};
    const auto rows = OverviewRows::build(f);
    for (const char *language : {"vi-VN", "zh-Hans-CN", "zh-Hant-TW", "ko-KR"}) {
        platform::sim::setPreferredLanguages({"en-US"});
        QStringList english;
        for (const auto &row : rows)
            english.append(OverviewRows::titleText(row.first));
        platform::sim::setPreferredLanguages({language});
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_NE(OverviewRows::titleText(rows[i].first), english[i]) << language << ": " << rows[i].first.toStdString();
    }
    platform::sim::setPreferredLanguages({"en-US"});
}

TEST(OverviewRows, BatteryAndInventoryBody)
{
    OverviewFacts f;
    f.batteryHealth = 87.25;
    f.batteryCycleCount = 312;
    f.sysProcessorName = "Apple M2";
    f.sysProcessorCount = 8;
    const auto rows = OverviewRows::build(f);
    EXPECT_EQ(rows[9].second, "87.3 %");
    EXPECT_EQ(rows[10].second, "312");
    const QVariantMap data = OverviewRows::inventoryBody(f).value("data").toMap();
    EXPECT_EQ(data.size(), 8);
    EXPECT_EQ(data.value("cpu").toString(), "Apple M2 8 Cores");
    EXPECT_EQ(data.value("battery_health").toString(), "87.250000");
    EXPECT_EQ(data.value("year").toString(), ""); // no production year: sent empty
}

TEST(OverviewPage, ReturnOpensTheSplitViewInThePagesPlace)
{
    int made = 0;
    OverviewPageViewController::setSplitViewFactory([&made] {
        ++made;
        return new QLabel("split view");
    });
    QMainWindow window;
    auto *page = new OverviewPageViewController;
    window.setCentralWidget(page);
    window.show();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(made, 1);
    EXPECT_NE(window.centralWidget(), page);
    EXPECT_EQ(qobject_cast<QLabel *>(window.centralWidget())->text(), "split view");
    OverviewPageViewController::setSplitViewFactory({});
}

TEST(WindowFurniture, ReplaceSegueSwapsContentAndFitsTheWindow)
{
    QMainWindow window;
    auto *first = new QLabel("first");
    window.setCentralWidget(first);
    window.show();
    QPointer<QLabel> old(first);
    ReplaceSegue::perform(first, new QLabel("second"));
    EXPECT_EQ(qobject_cast<QLabel *>(window.centralWidget())->text(), "second");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(window.frameGeometry().size(), WindowFurniture::mainScreenVisibleFrame().size());
}

TEST(WindowFurniture, DividersCannotBeDraggedAndTheVerticalSplitStartsAt70)
{
    VerticalSplitViewController split;
    split.addWidget(new QLabel("top"));
    split.addWidget(new QLabel("list"));
    split.resize(300, 600);
    split.show();
    ASSERT_EQ(split.sizes().value(0), VerticalSplitViewController::kFirstDividerPosition);
    QSplitterHandle *handle = split.handle(1);
    const QPoint at = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + QPoint(0, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(0, 120));
    EXPECT_EQ(split.sizes().value(0), VerticalSplitViewController::kFirstDividerPosition);
}

} // namespace
