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

// Keeps the rows' keys in order, so a test can compare the whole sequence of rows at once.
QStringList keysOf(const QList<OverviewRow> &rows)
{
    QStringList keys;
    for (const auto &row : rows)
        keys.append(row.key);
    return keys;
}

// Titles come from titleText when it is called, not when the rows are built: the same rows give
// other titles after the language changes.
QStringList titlesOf(const QList<OverviewRow> &rows)
{
    QStringList titles;
    for (const auto &row : rows)
        titles.append(OverviewRows::titleText(row));
    return titles;
}

// The seven rows of the machine itself, before graphics, battery and disks.
constexpr qsizetype kMachineRows = 7;
// The rows every Mac shows before its battery and disks: the machine's seven, graphics, video memory.
const QStringList kLeadingKeys{"LOCALIZE_COMMON_SYSTEM_COMPUTER_NAME", "LOCALIZE_COMMON_SYSTEM_OS_VERSION",
                               "LOCALIZE_COMMON_SERIAL_NUMBER",        "LOCALIZE_COMMON_SYSTEM_MODEL_ID",
                               "LOCALIZE_COMMON_MODEL_NAME",           "LOCALIZE_COMMON_RAM_CAPACITY",
                               "LOCALIZE_COMMON_CPU_MODEL",            "LOCALIZE_COMMON_GPU_MODEL",
                               "LOCALIZE_COMMON_VRAM"};

TEST(OverviewRows, OneDiskWithTwoVolumesShowsOneModelRow)
{
    OverviewFacts f;
    f.mountPaths = {"file:///", "file:///System/Volumes/Data"};
    f.diskModels = {"APPLE SSD AP0512M"};
    f.volumeCapacity = {QVariantList{"212.48 GB", "499.96 GB"}, QVariantList{"100 GB", "499.96 GB"}};
    const auto rows = OverviewRows::build(f);
    ASSERT_EQ(rows.size(), kMachineRows + 2 + 3);
    EXPECT_EQ(keysOf(rows).mid(kMachineRows + 2),
              (QStringList{"Disk_Model_Name", "LOCALIZE_COMMON_DISK_CAPACITY", "LOCALIZE_COMMON_DISK_CAPACITY"}));
    EXPECT_EQ(rows[kMachineRows + 2].value, "APPLE SSD AP0512M");
    // A capacity row shows both figures of its volume's pair.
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
    // Row 11 (seven machine rows, graphics, video memory, two battery rows) is the disk's model
    // row; with no model to read it shows the no-model text.
    EXPECT_EQ(rows[kMachineRows + 4].value, CustomUtil::langStr("LOCALIZE_COMMON_NO_MODEL_NAME"));
    EXPECT_EQ(keysOf(rows).count("Disk_Model_Name"), 1); // later volumes lie below "file:///"
}

// The rows in order: the machine's eleven (the two battery rows only on a Mac with a battery), one
// graphics row and one video-memory row however many graphics processors the Mac has, then per
// disk its model row and per volume its capacity row.
TEST(OverviewRows, TheMachinesRowsThenEachDisksModelAndCapacity)
{
    OverviewFacts f;
    f.graphicCardModelName = "Radeon Pro 555X";
    f.graphicCardMemory = 4096;
    // The second volume lies below the first disk's path; the third is another disk's.
    f.mountPaths = {"file:///Volumes/Main/", "file:///Volumes/Main/Data/", "file:///Volumes/TESSIV/"};
    f.diskModels = {"APPLE SSD AP0512M", "SanDisk Ultra"};
    f.volumeCapacity = {QVariantList{"212.48 GB", "499.96 GB"}, QVariantList{"100 GB", "499.96 GB"},
                        QVariantList{"10 GB", "32 GB"}};
    const QStringList disks{"Disk_Model_Name", "LOCALIZE_COMMON_DISK_CAPACITY", "LOCALIZE_COMMON_DISK_CAPACITY",
                            "Disk_Model_Name", "LOCALIZE_COMMON_DISK_CAPACITY"};

    const auto desktop = OverviewRows::build(f);
    EXPECT_EQ(keysOf(desktop), kLeadingKeys + disks) << "a Mac without a battery has no battery rows";
    EXPECT_EQ(desktop[kMachineRows].value, "Radeon Pro 555X");
    // Video memory is shown in megabytes. Row 12 comes after graphics (7), video memory (8), the
    // first disk's model (9) and its two capacity rows (10, 11), so it is the second disk's model.
    EXPECT_EQ(desktop[kMachineRows + 1].value, "4096 MB");
    EXPECT_EQ(desktop[kMachineRows + 5].value, "SanDisk Ultra");

    f.hasBattery = true;
    const auto notebook = OverviewRows::build(f);
    const QStringList battery{"Battery_Health_Info", "Cycle_Count_Info"};
    EXPECT_EQ(keysOf(notebook), kLeadingKeys + battery + disks);
    // English is set just before the titles are read, because titleText reads the language at that
    // moment.
    platform::sim::setPreferredLanguages({"en-US"});
    EXPECT_EQ(titlesOf(notebook).mid(kMachineRows), (QStringList{"Graphics", "Video Memory", "Battery Health",
                                                                 "Battery Cycle Count", "Disk Model", "Storage",
                                                                 "Storage", "Disk Model", "Storage"}));
}

TEST(OverviewRows, EveryTitleIsInTheOperatorsLanguage)
{
    OverviewFacts f;
    f.mountPaths = {"file:///"};
    // One root volume and a battery give a row of every kind, and each one must be translated.
    f.hasBattery = true;
    const auto rows = OverviewRows::build(f);
    for (const char *language : {"vi-VN", "zh-Hans-CN", "zh-Hant-TW", "ko-KR"}) {
        // English is set again in each round, because the round before left another language set.
        platform::sim::setPreferredLanguages({"en-US"});
        const QStringList english = titlesOf(rows);
        platform::sim::setPreferredLanguages({language});
        const QStringList translated = titlesOf(rows);
        // A title still equal to its English text means that language has no translation for that
        // row.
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
    // On the page the health 87.25 is rounded to one decimal, "87.3 %", while the inventory body
    // sends it with six decimals.
    EXPECT_EQ(rows[kMachineRows + 2].value, "87.3 %");
    EXPECT_EQ(rows[kMachineRows + 3].value, "312");
    const QVariantMap data = OverviewRows::inventoryBody(f).value("data").toMap();
    EXPECT_EQ(data.size(), 8);
    // The processor field joins the name and the count with " Cores".
    EXPECT_EQ(data.value("cpu").toString(), "Apple M2 8 Cores");
    EXPECT_EQ(data.value("battery_health").toString(), "87.250000");
    // The body still holds all eight fields; a fact not known, here the production year, is sent
    // as an empty string.
    EXPECT_EQ(data.value("year").toString(), ""); // no production year: sent empty
}

TEST(OverviewPage, ReturnOpensTheSplitViewInThePagesPlace)
{
    int made = 0;
    // The factory is replaced so the test can count how many split views are made and find a label
    // where one goes; it is cleared at the end so later tests do not use it.
    OverviewPageViewController::setSplitViewFactory([&made] {
        ++made;
        return new QLabel("split view");
    });
    QMainWindow window;
    auto *page = new OverviewPageViewController;
    window.setCentralWidget(page);
    window.show();
    page->setFocus();
    // Return on the focused page makes one split view, which takes the page's place as the central
    // widget.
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
    // The old content is deleted later rather than at once, so the deferred deletions are
    // delivered before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // After the swap the window is fitted to the main screen's visible frame.
    EXPECT_EQ(window.frameGeometry().size(), WindowFurniture::mainScreenVisibleFrame().size());
}

TEST(WindowFurniture, DividersCannotBeDraggedAndTheVerticalSplitStartsAt70)
{
    VerticalSplitViewController split;
    split.addWidget(new QLabel("top"));
    split.addWidget(new QLabel("list"));
    split.resize(300, 600);
    split.show();
    // The first pane starts at the fixed divider position, and dragging the handle 120 pixels down
    // leaves it there.
    ASSERT_EQ(split.sizes().value(0), VerticalSplitViewController::kFirstDividerPosition);
    QSplitterHandle *handle = split.handle(1);
    const QPoint at = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + QPoint(0, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(0, 120));
    EXPECT_EQ(split.sizes().value(0), VerticalSplitViewController::kFirstDividerPosition);
}

} // namespace

// On the notebook with a graphics card beside the processor's graphics, the page shows one
// graphics row and one video-memory row: the Mac's graphics card as its device information names it.
TEST(OverviewPage, OneGraphicsRowOnAMacWithTwoGraphicsProcessors)
{
    const QByteArray path = qgetenv("PATH");
    // The build's tools directory is put first on PATH so that programs run by name are found
    // there; the old PATH is restored at the end.
    qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + path);
    ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json"));
    platform::sim::setPreferredLanguages({"en-US"});
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    getInfo info;
    delegate.setDeviceInfo(&info);
    // The profile's machine has at least two graphics processors, yet the page must show a single
    // graphics row and a single video-memory row.
    ASSERT_GE(info.graphicCardInfoArray().size(), 2);
    // With a null argument the facts are read from the shared delegate's device information set
    // above.
    const auto rows = OverviewRows::build(OverviewPageViewController::currentFacts(nullptr));
    const QStringList keys = keysOf(rows);
    EXPECT_EQ(keys.count("LOCALIZE_COMMON_GPU_MODEL"), 1);
    EXPECT_EQ(keys.count("LOCALIZE_COMMON_VRAM"), 1);
    EXPECT_EQ(rows[keys.indexOf("LOCALIZE_COMMON_GPU_MODEL")].value, info.graphicCardModelName());
    // The shared delegate and its device information are cleared before both go out of scope, so
    // the shared pointer does not outlive them.
    delegate.setDeviceInfo(nullptr);
    AppDelegate::setShared(nullptr);
    qputenv("PATH", path);
}
