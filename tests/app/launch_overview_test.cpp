// The overview page's rows and Start, and the window pieces used when the content changes.
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "probes/get_info.h"
#include "platform/sim_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/window_furniture.h"

namespace {

QStringList keysOf(const QList<OverviewRow> &rows)
{
    QStringList keys;
    for (const auto &row : rows)
        keys.append(row.key);
    return keys;
}

QStringList titlesOf(const QList<OverviewRow> &rows)
{
    QStringList titles;
    for (const auto &row : rows)
        titles.append(OverviewRows::titleText(row));
    return titles;
}

// The seven rows of the machine itself, before graphics, battery and disks.
constexpr qsizetype kMachineRows = 7;

TEST(OverviewRows, OneDiskWithTwoVolumesShowsOneModelRow)
{
    OverviewFacts f;
    f.mountPaths = {"file:///", "file:///System/Volumes/Data"};
    f.diskModels = {"APPLE SSD AP0512M"};
    f.volumeCapacity = {QVariantList{"212.48 GB", "499.96 GB"}, QVariantList{"100 GB", "499.96 GB"}};
    const auto rows = OverviewRows::build(f);
    ASSERT_EQ(rows.size(), kMachineRows + 2 + 3);
    EXPECT_EQ(keysOf(rows).mid(kMachineRows + 2),
              (QStringList{"Disk_Model_Name", "LOCALIZE_OVERVIEW_STORAGE_VOLUME", "LOCALIZE_OVERVIEW_STORAGE_VOLUME"}));
    EXPECT_EQ(rows[kMachineRows + 2].value, "APPLE SSD AP0512M");
    EXPECT_TRUE(rows[kMachineRows + 3].value.contains("212.48 GB"));
    EXPECT_TRUE(rows[kMachineRows + 3].value.contains("499.96 GB"));
}

TEST(OverviewRows, MissingFactsShowUnknownAndNeverReadPastTheModels)
{
    OverviewFacts f;
    f.mountPaths = {"file:///", "file:///Volumes/Backup/", "file:///Volumes/Stick/"};
    f.diskModels = {}; // no model known
    f.hasBattery = true;
    const auto rows = OverviewRows::build(f);
    const QString unknown = CustomUtil::langStr("LOCALIZE_COMMON_UNKNOWN");
    EXPECT_EQ(rows[0].value, unknown);
    EXPECT_EQ(rows[kMachineRows + 1].value, unknown); // video memory
    EXPECT_EQ(rows[kMachineRows + 2].value, unknown); // battery health
    EXPECT_EQ(rows[kMachineRows + 3].value, unknown); // cycle count
    EXPECT_EQ(rows[kMachineRows + 4].value, CustomUtil::langStr("LOCALIZE_COMMON_NO_MODEL_NAME"));
    EXPECT_EQ(keysOf(rows).count("Disk_Model_Name"), 1); // later volumes lie below "file:///"
}

// Each row is named for what it is: the Mac's model and its disk's, every graphics processor,
// each volume (the one the program runs from said as such), and no battery rows without one.
TEST(OverviewRows, EveryRowIsNamedForWhatItIs)
{
    platform::sim::setPreferredLanguages({"en-US"});
    OverviewFacts f;
    f.modelNameFromWeb = "MacBook Pro (16-inch, 2019)";
    f.graphicCards = {QVariantMap{{"MODEL", "Intel UHD Graphics 630"}, {"VRAM", 1536}},
                      QVariantMap{{"MODEL", "AMD Radeon Pro 5500M"}, {"VRAM", 4096}}};
    f.mountPaths = {"file:///", "file:///Volumes/TESSIV/"};
    f.diskModels = {"APPLE SSD AP0512M"};
    f.programVolume = "/Volumes/TESSIV";
    const auto rows = OverviewRows::build(f);
    const QStringList titles = titlesOf(rows);
    EXPECT_EQ(titles.count("Model"), 1);
    EXPECT_TRUE(titles.contains("Disk Model"));
    EXPECT_TRUE(titles.contains("Graphics (integrated)"));
    EXPECT_TRUE(titles.contains("Graphics (discrete)"));
    EXPECT_TRUE(titles.contains("Video Memory (discrete)"));
    EXPECT_TRUE(titles.contains("Storage (/)"));
    EXPECT_TRUE(titles.contains("Drive Tessiv runs from (/Volumes/TESSIV)"));
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size()) << titles.join(", ").toStdString();
    EXPECT_FALSE(keysOf(rows).contains("LOCALIZE_COMMON_BATTERY_HEALTH")) << "a desktop has no battery rows";

    f.hasBattery = true;
    f.graphicCards = {QVariantMap{{"MODEL", "Apple M2"}, {"VRAM", 8192}}};
    const QStringList notebook = titlesOf(OverviewRows::build(f));
    EXPECT_TRUE(notebook.contains("Graphics")) << "one graphics processor needs no kind";
    EXPECT_TRUE(notebook.contains("Battery Health"));
}

TEST(OverviewRows, EveryTitleIsInTheOperatorsLanguage)
{
    OverviewFacts f;
    f.mountPaths = {"file:///"};
    f.hasBattery = true;
    const auto rows = OverviewRows::build(f);
    for (const char *language : {"vi-VN", "zh-Hans-CN", "zh-Hant-TW", "ko-KR"}) {
        platform::sim::setPreferredLanguages({"en-US"});
        const QStringList english = titlesOf(rows);
        platform::sim::setPreferredLanguages({language});
        const QStringList translated = titlesOf(rows);
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_NE(translated[i], english[i]) << language << ": " << rows[i].key.toStdString();
    }
    platform::sim::setPreferredLanguages({"en-US"});
}

TEST(OverviewRows, BatteryAndInventoryBody)
{
    OverviewFacts f;
    f.hasBattery = true;
    f.batteryHealth = 87.25;
    f.batteryCycleCount = 312;
    f.sysProcessorName = "Apple M2";
    f.sysProcessorCount = 8;
    const auto rows = OverviewRows::build(f);
    EXPECT_EQ(rows[kMachineRows + 2].value, "87.3 %");
    EXPECT_EQ(rows[kMachineRows + 3].value, "312");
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

// On the notebook with a graphics card beside the processor's graphics, both are rows of the page,
// read from the Mac's own display report.
TEST(OverviewPage, EveryGraphicsProcessorOfTheMacIsARow)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + path);
    ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json"));
    platform::sim::setPreferredLanguages({"en-US"});
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    getInfo info;
    delegate.setDeviceInfo(&info);
    const auto rows = OverviewRows::build(OverviewPageViewController::currentFacts(nullptr));
    QStringList graphics;
    for (const auto &row : rows)
        if (OverviewRows::titleText(row).startsWith("Graphics"))
            graphics << OverviewRows::titleText(row) + ": " + row.value;
    EXPECT_EQ(graphics, (QStringList{"Graphics (discrete): Radeon Pro 555X", "Graphics (integrated): Intel UHD Graphics 630"}));
    delegate.setDeviceInfo(nullptr);
    AppDelegate::setShared(nullptr);
    qputenv("PATH", path);
}
