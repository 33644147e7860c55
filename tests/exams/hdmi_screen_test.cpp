// The HDMI screen on Apple-silicon, Intel and desktop machines: the displays listed from the
// display report, the screens and the display services; a pass only for a display on HDMI, once
// and while testing; a model without HDMI; a display report that does not come; Skip; Detect
// before Start.
#include "app/custom_util.h"
#include "exams/ports/hdmi_view_controller.h"
#include "support/held_tool.h"
#include "support/machine_screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThreadPool>

#include <memory>

namespace {

namespace sim = platform::sim;

class HdmiScreen : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        delegate.setAllKeys({"USB", "separator", "HDMI", "separator", "SDcard"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict({{"HDMI", 1}});
    }
    void TearDown() override
    {
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }

    // The machine and the facts the device information holds of its processor and main screen.
    void useMac(const char *profile, const char *processor, int width = 0, int height = 0, int ppi = 0)
    {
        useMachine(profile);
        deviceInfo.setProperty("sysProcessorName", processor);
        deviceInfo.setProperty("ResolutionWidth", width);
        deviceInfo.setProperty("ResolutionHeight", height);
        deviceInfo.setProperty("PPI", ppi);
    }
    void show()
    {
        if (!screen) {
            screen = std::make_unique<HdmiViewController>();
            QSignalSpy read(screen.get(), &HdmiViewController::displayInfoRead);
            screen->viewWillAppear();
            ASSERT_TRUE(read.wait(20000)) << "the display report read at load";
        } else {
            screen->viewWillAppear();
        }
        screen->viewDidAppear();
    }
    void waitForDetection()
    {
        QSignalSpy detected(screen.get(), &HdmiViewController::displaysDetected);
        ASSERT_TRUE(detected.wait(20000));
    }
    // Start and OK on the insert sheet: the displays are detected.
    void startAndDetect()
    {
        screen->startButtonPressed();
        answerSheet(*screen, 1000);
        waitForDetection();
    }
    QStringList column(int index) const
    {
        QStringList texts;
        for (int row = 0; row < screen->displayTableView()->rowCount(); ++row)
            texts.append(screen->displayTableView()->item(row, index)->text());
        return texts;
    }

    std::unique_ptr<HdmiViewController> screen;
};

sim::ExternalDisplay displayPortMonitor()
{
    sim::ExternalDisplay display = sim::hdmiMonitor(0x5b00);
    display.name = QStringLiteral("Studio Display");
    display.connection = QStringLiteral("displayport");
    display.hdmiSink = false;
    return display;
}

TEST_F(HdmiScreen, PassesOnlyForADisplayOnHdmi)
{
    struct Case
    {
        const char *name;
        const char *profile;
        const char *processor;
        std::optional<sim::ExternalDisplay> plugged;
        QStringList names;
        QStringList isHdmi;
        bool passes;
    };
    const QString dell = sim::hdmiMonitor().name;
    const Case cases[] = {
        {"Apple silicon, HDMI monitor", "mbp18-apple-silicon", "Apple M1 Pro", sim::hdmiMonitor(),
         {"Color LCD", "Sidecar Display (AirPlay)", dell}, {"NO", "External", "External"}, true},
        {"Apple silicon, Sidecar only", "mbp18-apple-silicon", "Apple M1 Pro", std::nullopt,
         {"Color LCD", "Sidecar Display (AirPlay)"}, {"NO", "External"}, false},
        {"Apple silicon, DisplayPort monitor", "mbp18-apple-silicon", "Apple M1 Pro", displayPortMonitor(),
         {"Color LCD", "Sidecar Display (AirPlay)", "Studio Display"}, {"NO", "External", "External"}, false},
        {"desktop, monitor of unknown connection", "macmini-m4", "Apple M4", std::nullopt, {"LG HDR QHD"},
         {"External"}, false},
        {"desktop, HDMI monitor", "macmini-m4", "Apple M4", sim::hdmiMonitor(), {"LG HDR QHD", dell},
         {"External", "External"}, true},
        {"Intel, HDMI sink", "mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", sim::hdmiMonitor(),
         {"Color LCD", dell}, {"NO", "YES"}, true},
        {"Intel, no HDMI sink", "mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", displayPortMonitor(),
         {"Color LCD", "Studio Display"}, {"NO", "NO"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useMac(c.profile, c.processor, 2880, 1800, 220);
        if (c.plugged)
            sim::plugExternalDisplay(*c.plugged);
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen.reset();
        show();
        startAndDetect();
        EXPECT_EQ(column(0), c.names);
        // The display's HDMI fact as the row holds it, beside its icon.
        EXPECT_EQ(column(2), c.isHdmi);
        EXPECT_FALSE(screen->displayTableView()->isColumnHidden(1));
        EXPECT_EQ(screen->displayTableView()->horizontalHeaderItem(1)->text(),
                  CustomUtil::langStr("LOCALIZE_EXAM_HDMI_COLUMN_ICON"));
        EXPECT_EQ(marks, (c.passes ? QStringList{"HDMI:-1", "HDMI:1"} : QStringList{"HDMI:-1"}));
        EXPECT_EQ(screen->isTesting(), !c.passes) << "another display waits for the operator";
        if (c.passes) {
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        }
        screen->viewWillDisappear();
    }
}

TEST_F(HdmiScreen, IntelRowsShowPixelsAndDensity)
{
    useMac("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", 2880, 1800, 220);
    sim::plugExternalDisplay(sim::hdmiMonitor());
    show();
    EXPECT_EQ(screen->displayTableView()->columnCount(), 5);
    startAndDetect();
    // The external screen: its points times the main screen's backing scale, over its width.
    EXPECT_EQ(column(3), (QStringList{"2880 * 1800", "5120 * 2880"}));
    EXPECT_EQ(column(4).first(), "220");
    EXPECT_NEAR(column(4).last().toDouble(), 5120 / 597.0 * 25.4, 0.01);
    EXPECT_EQ(column(1).last(), "7001");

    // Apple silicon has no density column.
    dropScreen(screen);
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    show();
    EXPECT_EQ(screen->displayTableView()->columnCount(), 4);
}

TEST_F(HdmiScreen, PassIsRecordedOnceAndOnlyWhileTesting)
{
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    sim::plugExternalDisplay(sim::hdmiMonitor());
    show();

    // Detect before Start lists the displays and records nothing.
    screen->detectDisplayButton()->click();
    waitForDetection();
    EXPECT_EQ(screen->displayTableView()->rowCount(), 3);
    EXPECT_TRUE(marks.isEmpty());

    startAndDetect();
    EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:1"}));
    screen->detectDisplayButton()->click();
    waitForDetection();
    EXPECT_EQ(marks.size(), 2) << "a later detection records nothing";

    // The insert sheet outlives a time-out; its OK then lists the displays but records no pass
    // over the failure.
    screen->startButtonPressed();
    ticks(16);
    EXPECT_EQ(marks.mid(2), (QStringList{"HDMI:-1", "HDMI:0"}));
    answerSheet(*screen, 1000);
    waitForDetection();
    EXPECT_EQ(marks.size(), 4);
    EXPECT_EQ(screen->displayTableView()->rowCount(), 3);

    // Unplugged, the monitor is gone from the list.
    ASSERT_TRUE(sim::unplugExternalDisplay(sim::hdmiMonitor().screen.displayID));
    screen->detectDisplayButton()->click();
    waitForDetection();
    EXPECT_EQ(screen->displayTableView()->rowCount(), 2);
}

TEST_F(HdmiScreen, ModelWithoutHdmiIsNotAvailable)
{
    useMac("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H");
    delegate.setMacBookInfoDict({{"HDMI", 0}});
    show();
    screen->startButtonPressed();
    EXPECT_EQ(marks, QStringList{"HDMI:-1"});
    answerSheet(*screen, 1000);
    EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:-2"}));
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
    ticks(20);
    EXPECT_EQ(marks.size(), 2) << "the count-down stopped";

    AutoRunControl::AutoRun()->setRunning(true); // starts the shown screen
    answerSheet(*screen, 1000);
    EXPECT_EQ(marks.mid(2), (QStringList{"HDMI:-1", "HDMI:-2"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow(), 4) << "the run moves on";
}

TEST_F(HdmiScreen, TheNotAvailableButtonIsTheFinalMarkAndMovesTheRunOn)
{
    // The operator finds no HDMI port on a model the service says has one.
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    sim::plugExternalDisplay(sim::hdmiMonitor());
    show();
    ASSERT_TRUE(screen->notAvailableButton()->isVisibleTo(screen.get()));
    AutoRunControl::AutoRun()->setRunning(true); // starts the shown screen
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->notAvailableButton()->click();
    EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:-2"}));
    EXPECT_FALSE(screen->isTesting());
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow(), 4) << "the run moves on";

    // The insert sheet answered afterwards finds the monitor, but the test has ended.
    answerSheet(*screen, 1000);
    waitForDetection();
    ticks(20);
    EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:-2"}));
    AutoRunControl::AutoRun()->setRunning(false);
}

TEST_F(HdmiScreen, AReportThatDoesNotComeIsNotAvailableNeverFailed)
{
    // The HDMI monitor is plugged, but the tool that prints the display report fails or prints
    // nothing: Apple silicon cannot tell its connection, and says why. Intel reads the registry.
    struct Case
    {
        const char *name;
        const char *profile;
        const char *processor;
        const char *failure;
        int mark;
    };
    const Case cases[] = {
        {"Apple silicon, the tool fails", "mbp18-apple-silicon", "Apple M1 Pro", "system_profiler -json", -2},
        {"Apple silicon, the tool prints nothing", "mbp18-apple-silicon", "Apple M1 Pro",
         "empty:system_profiler -json SPDisplaysDataType", -2},
        {"desktop, the tool fails", "macmini-m4", "Apple M4", "exit=3:system_profiler", -2},
        {"Intel judges by the registry", "mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", "system_profiler", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useMac(c.profile, c.processor, 2880, 1800, 220);
        sim::plugExternalDisplay(sim::hdmiMonitor());
        qputenv("TESSIV_TOOL_FAIL", c.failure);
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen.reset();
        show();
        startAndDetect();
        qunsetenv("TESSIV_TOOL_FAIL");
        EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:" + QString::number(c.mark)}));
        EXPECT_FALSE(screen->isTesting());
        if (c.mark == -2) {
            ASSERT_NE(screen->attachedSheet(), nullptr);
            EXPECT_TRUE(screen->attachedSheet()->text().contains("system_profiler"))
                << screen->attachedSheet()->text().toStdString();
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        }
        ticks(20);
        EXPECT_EQ(marks.size(), 2) << "no time-out over the verdict";
        screen->viewWillDisappear();
    }
}

TEST_F(HdmiScreen, AReportStillOutWhenTheCountEndsIsNotAvailable)
{
    // A display report that takes longer than the count (held until the test lets it go): the
    // time-out does not blame the monitor.
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    sim::plugExternalDisplay(sim::hdmiMonitor());
    show();
    const HeldTool report("system_profiler", "{}");
    ASSERT_TRUE(report.isReady());

    screen->startButtonPressed();
    answerSheet(*screen, 1000);
    ASSERT_TRUE(report.waitUntilStarted());
    ticks(16);
    EXPECT_EQ(marks, (QStringList{"HDMI:-1", "HDMI:-2"}));
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_TRUE(screen->attachedSheet()->text().contains("system_profiler"));

    // The late report records nothing over it.
    report.release();
    waitForDetection();
    EXPECT_EQ(marks.size(), 2);
}

TEST_F(HdmiScreen, SkipMovesOnWithoutARecord)
{
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    show();
    screen->startButtonPressed();
    answerSheet(*screen, 1001);
    EXPECT_EQ(marks, QStringList{"HDMI:-1"});
    EXPECT_EQ(tabPosts, 1);
    EXPECT_EQ(screen->displayTableView()->rowCount(), 0);
}

TEST_F(HdmiScreen, ADetectionEndingAfterTheScreenIsGoneDeliversNothing)
{
    useMac("mbp18-apple-silicon", "Apple M1 Pro");
    sim::plugExternalDisplay(sim::hdmiMonitor());
    show();
    screen->startButtonPressed();
    answerSheet(*screen, 1000); // the detection starts in the background
    screen.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(marks, QStringList{"HDMI:-1"}) << "the HDMI monitor was passed by a screen that is gone";
}

} // namespace
