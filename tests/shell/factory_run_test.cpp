// Factory mode through the shell against the local exam service: with the edition flag on, the run
// holds the factory screens (the battery report judged by the operator, battery discharge, the
// charge under load, music playback and Siri), an auto run goes through each of them on the
// simulated Mac, and every verdict reaches the service once; the shipped edition's run holds none.
#include "shell/shell_test_fixture.h"

#include "app/launch_sequence.h"
#include "app/run_order.h"
#include "exams/power/cpu_load.h"
#include "platform/sim_control.h"
#include "shell/exam_run_rules.h"
#include "shell/result_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/top_view_controller.h"

#include <QPushButton>

#include <algorithm>

namespace {

const QList<int> kFactoryExams{1034, 1031, 1040, 1030, 1033};

class FactoryRun : public ShellRunTest
{
protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json"));
        platform::sim::setLoadClock([] { return TimeSeam::nowMs(); });
        platform::sim::setCpuLoad(1.0);
        // A battery charged above 80 %, on battery power.
        const auto battery = platform::sim::entryById("battery");
        platform::sim::setRegistryProperty(battery, "AppleRawCurrentCapacity", 6000);
    }
    void TearDown() override
    {
        CpuLoad::shared().killAll();
        platform::sim::setLoadClock({});
        platform::sim::followMeasuredLoad();
        platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
        ShellRunTest::TearDown();
    }
};

TEST_F(FactoryRun, TheShippedEditionHoldsNoFactoryScreen)
{
    ControllCenter::shared().setLaunchValues();
    ASSERT_FALSE(ControllCenter::shared().factoryMode());
    startRun(notebookMachine(), {1001, 1034, 1031, 1040, 1030, 1033, 1014});
    EXPECT_EQ(examRows(), (QStringList{"Keyboard", "BatteryHealth"}));
}

TEST_F(FactoryRun, AnAutoRunGoesThroughEveryFactoryScreenAndUploadsEachVerdictOnce)
{
    ControllCenter::shared().setFactoryMode(true);
    startRun(notebookMachine(), kFactoryExams);
    ASSERT_EQ(examRows(), (QStringList{"BatteryManual", "BatteryTest", "BatteryChargeTest", "MusicPlay", "SiriTest"}));
    delegate().setTestTonesParentDirectory(QStringLiteral(":/tones"));
    SplitViewController split;
    open(split);
    split.topBar()->AutoRunButtonPressed();
    settle();

    QStringList visited;
    while (TestViewController *screen = currentScreen(split)) {
        const QString key = screen->examKey();
        if (visited.contains(key))
            break;
        visited.append(key);
        ASSERT_TRUE(screen->isTesting()) << key.toStdString() << ": the auto run starts it";
        if (key == "BatteryTest") {
            TimeSeam::advance(301 * 1000); // 300 s of load, then the verdict
            // The operator plugs the charger in for the next exam, which needs it.
            platform::sim::setExternalPower(QVariantMap{{"Watts", 87}});
        } else if (key == "BatteryChargeTest") {
            TimeSeam::advance(1000);
        } else {
            screen->passButton()->click();
        }
        // The auto run moves on by a queued selection.
        waitUntil([&] { return split.pageHost()->currentPage() != screen; });
    }
    EXPECT_EQ(visited, examRows());

    // After the last exam the run reaches the result page, which uploads the set.
    ASSERT_TRUE(qobject_cast<ResultViewController *>(split.pageHost()->currentPage()));
    ASSERT_TRUE(waitUntil([&] { return singleResults().size() >= 5; }));
    waitUntil([this] { return service().requestsTo(exam_service::kPathExamLogUpload).size() >= 2; });
    settle();
    QList<qint64> codes;
    for (const auto &[code, mark] : singleResults()) {
        codes.append(code);
        EXPECT_EQ(mark, 1) << code;
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (QList<qint64>{1030, 1031, 1033, 1034, 1040})) << "one single result per exam";
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamLogUpload).size(), 2u) << "the two battery logs";
}

} // namespace
