// The temperature and fan screens on simulated Macs, in virtual time: what they show (table,
// charts through their series), when they pass, fail, warn or are not available, the load they
// start and end, and the test logs they keep.
#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/launch_sequence.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "exams/power/cpu_load.h"
#include "exams/power/cpu_usage_sampler.h"
#include "exams/power/fan_speed_script.h"
#include "exams/power/fan_view_controller.h"
#include "exams/power/temperature_view_controller.h"
#include "exams/exam_log_upload.h"
#include "platform/sim_control.h"
#include "platform/unix_socket_address.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"
#include "probes/smc_temperatures.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "support/death_test_folder.h"
#include "support/process_mark.h"
#include "support/profile_copy.h"
#include "support/screen_test_base.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThreadPool>
#include <QValueAxis>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::HostCpuLoadInfo;

class ThermalScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        QuenvoLogSender::sharedInstance().resetForTesting();
        NotificationCenter::defaultCenter().reset();
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &delegate,
                         [this](const QString &name, const QVariantMap &) { posted.append(name); });
        // Half of the host's ticks busy at every reading.
        platform::sim::setCpuTicksSource([this]() -> std::optional<HostCpuLoadInfo> {
            const quint32 n = ++tickReads;
            return HostCpuLoadInfo{n * 30, n * 20, n * 50, 0};
        });
        resetFanCountPublished();
    }
    void TearDown() override
    {
        screen.reset();
        CpuLoad::shared().killAll();
        FanSpeedScript::shared().waitForIdle();
        platform::sim::setCpuTicksSource({});
        platform::sim::setProgramCpuTimeSource({});
        platform::sim::setLoadClock({});
        QObject::disconnect(&NotificationCenter::defaultCenter(), nullptr, &delegate, nullptr);
        NotificationCenter::defaultCenter().reset();
        platform::sim::clearFailures();
        platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
        qunsetenv("TESSIV_MACHINE");
        resetFanCountPublished();
        ScreenTestBase::TearDown();
    }

    // The machine as launch leaves it: profile, device facts, the SMC temperature key list and the
    // run's rows (the exam between two others).
    // `profile`: a compiled-in profile's name, or a file.
    void machine(const QString &profile, const QString &processor, const QString &model)
    {
        QString error;
        const QString file = profile.contains('/') ? profile : ":/machines/" + profile + ".json";
        ASSERT_TRUE(platform::sim::useProfile(file, &error)) << error.toStdString();
        facts.setProperty("sysProcessorName", processor);
        facts.setProperty("sysModelID", model);
        facts.setProperty("sysSerialNumber", "C02XK0AAJG5J");
        delegate.setDeviceInfo(&facts);
        delegate.setExamToken("token-1");
        delegate.setTemperatureKeys(LaunchSequence::smcKeyLists(SMCSensors().allValues().keys(),
                                                                SmcKeyDescriptions().smcKeyHumanReadableNames)
                                        .temperature);
    }
    void rows(const QString &key)
    {
        delegate.setAllKeys({"Keyboard", "separator", key, "separator", "Trackpad"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
    }
    int mark() const { return delegate.checkKeys().value(2); }
    // The fan screen between two others on a machine, after its first reading.
    FanViewController *showFans(const QString &profile, const QString &processor, const QString &model)
    {
        machine(profile, processor, model);
        rows("Fan");
        auto *s = show<FanViewController>();
        run(1);
        return s;
    }

    template<class Screen>
    Screen *show()
    {
        auto *s = new Screen;
        screen.reset(s);
        s->resize(1000, 700);
        s->viewWillAppear();
        s->show();
        s->viewDidAppear();
        return s;
    }

    // The machine follows the program's own load in virtual time: each load process the screens
    // keep running uses a processor for every virtual second (counted by run()).
    static void followProgramLoad()
    {
        platform::sim::setLoadClock([] { return TimeSeam::nowMs(); });
        platform::sim::setProgramCpuTimeSource([]() -> std::optional<double> { return programCpu.load(); });
        platform::sim::followMeasuredLoad();
    }

    // Moves virtual time on in quarter seconds, letting worker results arrive in between.
    static void run(int seconds)
    {
        for (int i = 0; i < seconds * 4; ++i) {
            programCpu = programCpu + 0.25 * CpuLoad::shared().runningCount();
            TimeSeam::advance(250);
            for (int k = 0; k < 3; ++k) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents();
            }
        }
    }
    static bool logged(const QString &text)
    {
        const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
    }
    static QList<double> ys(QLineSeries *series)
    {
        QList<double> values;
        for (const QPointF &p : series->points())
            values.append(p.y());
        return values;
    }

    QObject facts;
    std::unique_ptr<TestViewController> screen;
    QStringList posted;
    std::atomic<quint32> tickReads{0};
    static inline std::atomic<double> programCpu{0}; // the program's processor seconds
};

// ---- Temperature ----

TEST_F(ThermalScreen, TemperatureRefreshFillsTableAndBothCharts)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    // At load: no reading yet, so nothing drawn, on the axes of their kind.
    QLineSeries *temps = s->temperatureChart()->plot("CpuTemperature");
    QLineSeries *usage = s->usageChart()->plot("CpuUsage");
    ASSERT_TRUE(temps && usage);
    EXPECT_TRUE(ys(temps).isEmpty());
    EXPECT_EQ(s->temperatureChart()->axisY()->min(), 20);
    EXPECT_EQ(s->temperatureChart()->axisY()->max(), 120);
    EXPECT_EQ(s->temperatureChart()->axisY()->titleText(), "CPU (°C)");
    EXPECT_EQ(s->usageChart()->axisY()->min(), 0);
    EXPECT_EQ(s->usageChart()->axisY()->max(), 100);
    EXPECT_EQ(s->usageChart()->axisY()->titleText(), "Cpu Usage (%)");
    EXPECT_EQ(s->temperatureChart()->axisX()->max(), 30);
    EXPECT_EQ(temps->pen().color(), QColor(Qt::green));

    run(1); // the first refresh comes a second after the screen appears
    QTableWidget *table = s->temperatureTable();
    ASSERT_GT(table->rowCount(), 10);
    bool peci = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        const double value = table->item(r, 1)->data(Qt::UserRole).toDouble();
        EXPECT_GT(value, 0);
        EXPECT_LT(value, 100); // "Airport" at -0.5 °C is left out
        if (table->item(r, 0)->text() == "PECI CPU") {
            peci = true;
            EXPECT_EQ(table->item(r, 1)->text(), "51.00 °C");
        }
    }
    EXPECT_TRUE(peci);
    EXPECT_TRUE(logged("PECI CPU found."));
    EXPECT_EQ(ys(temps), QList<double>{51.0}); // the one reading, at the right edge, before any Start
    EXPECT_EQ(temps->points().last().x(), 29);
    EXPECT_TRUE(temps->pointsVisible());
    run(1);
    EXPECT_DOUBLE_EQ(ys(usage).last(), 50.0);
    EXPECT_EQ(usage->points().last().x(), 29);

    // Leaving stops the refresh and the sampler.
    s->viewWillDisappear();
    EXPECT_FALSE(s->sampler()->isRunning());
    const QList<double> before = ys(usage);
    run(3);
    EXPECT_EQ(ys(usage), before);
}

// Counts the size questions the table asks its cells: the value column fits its widest text.
class SizeCountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int asked = 0;
};

TEST_F(ThermalScreen, TemperatureRefreshFitsTheValueColumnOnceNotPerCell)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    run(1);
    QTableWidget *table = s->temperatureTable();
    const int rowCount = table->rowCount();
    ASSERT_GT(rowCount, 10);
    auto *counting = new SizeCountingDelegate(table);
    table->setItemDelegate(counting);
    // Every reading changes: a refresh changes every value cell.
    platform::sim::setCpuLoad(0.9);
    const QString before = table->item(0, 1)->text();
    run(1);
    QCoreApplication::processEvents();
    EXPECT_NE(table->item(0, 1)->text(), before);
    // Measuring every row for each changed cell is quadratic in the sensors: a few passes at most.
    EXPECT_LE(counting->asked, 3 * rowCount) << rowCount << " rows";
    // Still as wide as its widest text.
    int widest = 0;
    for (int r = 0; r < rowCount; ++r)
        widest = std::max(widest, table->fontMetrics().horizontalAdvance(table->item(r, 1)->text()));
    EXPECT_GE(table->horizontalHeader()->sectionSize(1), widest);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
}

// On the page the Mac mini's window gives a screen, before any Start: both charts already draw the
// readings the table shows, and neither is squashed to a strip (each keeps a plot area tall enough
// for its whole-number labels, the two sharing the height alike); the fan chart too.
TEST_F(ThermalScreen, ChartsDrawFromTheFirstReadingAndKeepTheirPlotAreaOnAMacMinisPage)
{
    machine("macmini-m4", "Apple M4", "Mac16,10");
    const QSize macMiniPage(1180, 1000); // the screen's share of the Mac mini's window
    rows("Temperature");
    auto *t = show<TemperatureViewController>();
    // A chart once drawn larger (the window laid out at another size before it fits the screen)
    // must not keep its size at the other's cost.
    t->temperatureChart()->resize(700, 900);
    run(1);
    t->resize(macMiniPage);
    run(2);
    ASSERT_GT(t->temperatureTable()->rowCount(), 0);
    for (RollingChart *chart : {t->temperatureChart(), t->usageChart()}) {
        SCOPED_TRACE(chart->axisY()->titleText().toStdString());
        const QLineSeries *line = qobject_cast<QLineSeries *>(chart->chart()->series().first());
        ASSERT_FALSE(line->points().isEmpty()) << "a reading drawn before Start";
        EXPECT_TRUE(line->pointsVisible());
        EXPECT_GE(chart->axisY()->min(), 0);
        EXPECT_GE(line->points().last().y(), chart->axisY()->min()) << "drawn inside the plot";
        EXPECT_GE(chart->chart()->plotArea().height(), 200) << "the plot area is no strip";
    }
    EXPECT_LE(std::abs(t->temperatureChart()->height() - t->usageChart()->height()), 2);
    EXPECT_FALSE(t->isTesting());

    rows("Fan");
    auto *f = show<FanViewController>();
    f->resize(macMiniPage.width(), 2 * macMiniPage.height());
    run(1);
    f->resize(macMiniPage);
    run(2);
    ASSERT_NE(f->fanChart(), nullptr);
    ASSERT_EQ(f->fanTable()->rowCount(), 1);
    EXPECT_FALSE(f->fanChart()->plot("FanSpeed0")->points().isEmpty());
    EXPECT_GE(f->fanChart()->chart()->plotArea().height(), 200);
}

TEST_F(ThermalScreen, TemperaturePassesOnARiseOfMoreThanFiveDegrees)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    run(1);
    s->startButton()->click();
    EXPECT_EQ(mark(), -1);
    EXPECT_EQ(s->startTemperature(), 51.0);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    EXPECT_EQ(s->currentCountDownTime(), 60);

    // TCXC goes 51 -> 94 at full load; 56 °C is exactly 5 °C: no pass.
    platform::sim::setSmcValue("TCXC", 56.0);
    run(2);
    EXPECT_EQ(mark(), -1);
    platform::sim::setSmcValue("TCXC", 56.01);
    run(2);
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(s->testLogDict().value("Start Temperature").toDouble(), 51.0);
    EXPECT_NEAR(s->testLogDict().value("End Temperature").toDouble(), 56.01, 0.005);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusPassed);
    EXPECT_TRUE(logged("Temperature Done"));
}

TEST_F(ThermalScreen, TemperatureTimesOutAtTheSixtyFirstTick)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    AutoRunControl::AutoRun()->setStartSecond(15);
    auto *s = show<TemperatureViewController>();
    run(1);
    s->startButton()->click();
    // The shared start second shows until the first tick, which counts from the load's 60.
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");
    run(1);
    EXPECT_EQ(s->outlets().countDownLabel->text(), "59");
    // A key press sets the count back to the screen's own 60, not the shared 15.
    run(9);
    platform::sim::injectKeyDown(0, "a");
    EXPECT_EQ(s->currentCountDownTime(), 60);
    run(60);
    EXPECT_EQ(mark(), -1);
    run(1);
    EXPECT_EQ(mark(), 0);
    EXPECT_EQ(s->testLogDict().value("End Temperature").toDouble(), 51.0);
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusFailed) << "a failed exam never reads as not run";
    EXPECT_EQ(s->outlets().countDownLabel->text(), "15");
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_TRUE(logged("Temperature Failed"));
}

TEST_F(ThermalScreen, TemperatureTooHotAtStartWarnsStartsNoLoadAndMovesOn)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    platform::sim::setSmcValue("TCXC", 80.0);
    run(1);
    s->startButton()->click();
    EXPECT_EQ(s->startTemperature(), 8888);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    ASSERT_TRUE(s->attachedSheet());
    run(70); // no count-down runs, nothing can pass
    EXPECT_EQ(mark(), -1);
    posted.clear();
    s->attachedSheet()->done(QMessageBox::Ok);
    EXPECT_TRUE(posted.contains("tabUpdated"));
    EXPECT_EQ(mark(), -1); // nothing recorded
}

TEST_F(ThermalScreen, TemperatureStartBeforeAnyReadingTakesTheFirstPoint)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    s->startButton()->click();
    EXPECT_EQ(s->startTemperature(), 9999);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    platform::sim::setSmcValue("TCXC", 85.0);
    run(1);
    EXPECT_EQ(s->startTemperature(), 8888); // the first point was too hot: warned once
    EXPECT_EQ(s->testLogDict().value("Start Temperature").toDouble(), 85.0);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_TRUE(s->attachedSheet());
}

TEST_F(ThermalScreen, TemperatureTableSortLastsUntilTheNextRefresh)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    QTableWidget *table = s->temperatureTable();
    const auto names = [table] {
        QStringList n;
        for (int r = 0; r < table->rowCount(); ++r)
            n.append(table->item(r, 0)->text());
        return n;
    };
    run(1);
    const QStringList readingOrder = names();
    ASSERT_GT(readingOrder.size(), 2);
    QStringList descending = readingOrder;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    ASSERT_NE(descending, readingOrder);

    // The operator's sort holds between refreshes, and the next refresh brings the reading order back.
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    EXPECT_EQ(names(), descending);
    run(1);
    EXPECT_EQ(names(), readingOrder);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), -1);
    // Sorting is still offered after the refresh, and unsorted refreshes keep the reading order.
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    EXPECT_EQ(names(), descending);
    run(2);
    EXPECT_EQ(names(), readingOrder);
}

TEST_F(ThermalScreen, TemperatureOnAppleSiliconComesFromTheChipsSensor)
{
    machine("mba-m2", "Apple M2", "Mac14,2");
    rows("Temperature");
    platform::sim::setHidTemperature("PMU tdie1", 104.0);
    auto *s = show<TemperatureViewController>();
    run(2);
    // Out of the table's range, still a point; the sampler adds one more from the same sensor.
    for (int r = 0; r < s->temperatureTable()->rowCount(); ++r)
        EXPECT_NE(s->temperatureTable()->item(r, 0)->text(), "PMU tdie1");
    EXPECT_EQ(s->cpuTemperatures().newest(), 104.0);
    const int zeros = int(std::count(s->cpuTemperatures().values().begin(), s->cpuTemperatures().values().end(), 0.0));
    EXPECT_LE(zeros, 27);
    EXPECT_TRUE(logged("sensor:("));
}

// The refresh and the usage sampler both keep a one-second beat; the refreshes must not add
// samples of their own, so the usage chart gets one point a second and the temperature chart on
// an Apple chip two (the refresh's and the sampler's).
TEST_F(ThermalScreen, TemperatureUsageIsSampledOnceASecond)
{
    machine("mba-m2", "Apple M2", "Mac14,2");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    run(6); // refreshes at seconds 1 to 6; the samples taken at 1 to 5 have reported
    EXPECT_EQ(s->cpuUsages().readings(), 5);
    EXPECT_EQ(s->cpuTemperatures().readings(), 6 + 5);
    EXPECT_TRUE(s->sampler()->isRunning());
}

TEST_F(ThermalScreen, TemperatureWithoutACpuSensorIsNotAvailable)
{
    // An Apple processor outside M1 to M4 and no "PECI CPU": nothing to watch.
    machine("mbp18-apple-silicon", "Apple M5", "MacBookPro18,3");
    rows("Temperature");
    auto *s = show<TemperatureViewController>();
    run(1);
    s->startButton()->click();
    EXPECT_EQ(mark(), -2);
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusNotAvailable);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
}

TEST(ThermalTestLog, BodyCarriesTheEntryAsJsonText)
{
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    QObject facts;
    facts.setProperty("sysSerialNumber", "C02XK0AAJG5J");
    delegate.setDeviceInfo(&facts);
    delegate.setExamToken("token-1");
    const std::optional<QVariantMap> sent = ExamLogUpload::body(
        "Temperature", 1, "Temperature_Log", 1, QVariantMap{{"Start Temperature", 51.0}, {"End Temperature", 56.5}});
    ASSERT_TRUE(sent);
    const QVariantMap &body = *sent;
    EXPECT_EQ(body.value("EXAM"), "Temperature");
    EXPECT_EQ(body.value("RESULT"), 1);
    EXPECT_EQ(body.value("IMEI"), "C02XK0AAJG5J");
    EXPECT_EQ(body.value("EXAM_TOKEN"), "token-1");
    const QVariantList entries = QJsonDocument::fromJson(body.value("EXAM_LOG_JSON").toByteArray()).toVariant().toList();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries[0].toMap();
    EXPECT_EQ(entry.value("EXAM"), "Temperature_Log");
    EXPECT_EQ(entry.value("RESULT"), 1);
    EXPECT_EQ(entry.value("REASON"), "");
    EXPECT_EQ(entry.value("DATA").toList()[0].toMap().value("Temperature_Log").toMap().value("End Temperature"), 56.5);
    EXPECT_EQ(body.size(), 5);
    AppDelegate::setShared(nullptr);
}

// ---- Fan ----

TEST_F(ThermalScreen, FanPassesWhenEveryFanRisesMoreThanTheTarget)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Fan");
    delegate.setExamConfigDict({{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", 5}}}});
    updateFanInfo(); // the count is known before the screen: the chart is built at load
    auto *s = show<FanViewController>();
    ASSERT_TRUE(s->fanChart());
    ASSERT_TRUE(s->fanChart()->plot("FanSpeed0") && s->fanChart()->plot("FanSpeed1"));
    EXPECT_EQ(s->fanChart()->plot("FanSpeed1")->pen().color(), QColor(255, 165, 0));
    EXPECT_EQ(s->speedDifferentTarget(), 5);
    run(1);
    ASSERT_EQ(s->fanTable()->rowCount(), 2);
    EXPECT_EQ(s->fanTable()->item(0, 0)->text(), "Left");
    EXPECT_EQ(s->fanTable()->item(1, 0)->text(), "Right");
    EXPECT_TRUE(s->fanTable()->item(0, 4)->text().endsWith(" %"));
    EXPECT_EQ(ys(s->fanChart()->plot("FanSpeed0")).last(), s->fanSpeeds(0).newest());

    s->startButton()->click();
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    EXPECT_TRUE(s->testingHint()->isVisible());
    ASSERT_EQ(s->startSpeeds().size(), 2);
    EXPECT_LT(s->startSpeeds()[0], 50);
    EXPECT_TRUE(s->testLogDict().contains("StartSpeed1"));
    EXPECT_TRUE(s->testLogDict().contains("StartSpeed2"));
    EXPECT_TRUE(s->testLogDict().contains("Left Maximum Speed"));
    // Only the first fan rises: no pass.
    platform::sim::setSmcValue("F0Ac", 5000);
    run(3);
    EXPECT_EQ(mark(), -1);
    platform::sim::setCpuLoad(1.0);
    platform::sim::setSmcValue("F1Ac", 5000);
    run(2);
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    EXPECT_FALSE(s->testingHint()->isVisible());
    EXPECT_TRUE(logged("Fan Speed Increased by"));
    EXPECT_TRUE(logged("Fan Done"));
}

TEST_F(ThermalScreen, FanAlreadyFastAtStartWarnsAndMovesOnWithoutAVerdict)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Fan");
    platform::sim::setSmcValue("F0Ac", 2160 + (5927 - 2160) * 0.5); // exactly 50 %
    auto *s = show<FanViewController>();
    run(1);
    s->startButton()->click();
    EXPECT_EQ(s->startSpeeds()[0], 8888);
    EXPECT_EQ(s->testLogDict().value("StartSpeed1").toDouble(), 8888);
    ASSERT_TRUE(s->attachedSheet());
    platform::sim::setSmcValue("F0Ac", 5900);
    platform::sim::setSmcValue("F1Ac", 5400);
    run(3);
    EXPECT_EQ(mark(), -1); // a warned start can no longer pass
    posted.clear();
    s->attachedSheet()->done(QMessageBox::Ok);
    EXPECT_TRUE(posted.contains("tabUpdated"));
    EXPECT_EQ(mark(), -1);
}

TEST_F(ThermalScreen, FanOnAnIMacPassesAfterTenTurningChecks)
{
    machine("imac-intel", "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz", "iMac19,1");
    rows("Fan");
    delegate.setExamConfigDict({{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", 5}}}});
    auto *s = show<FanViewController>();
    EXPECT_EQ(s->speedDifferentTarget(), 0); // the configured target is ignored here
    run(1);
    ASSERT_TRUE(s->fanChart()); // built when the count arrived
    EXPECT_FALSE(s->fanChart()->plot("FanSpeed1"));
    s->startButton()->click();
    run(9);
    EXPECT_EQ(mark(), -1);
    run(1);
    EXPECT_EQ(mark(), 1);
}

TEST_F(ThermalScreen, FanOnAnM1RaisesTheFansByScriptAndGivesThemBack)
{
    auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    const double idle = readSmcFanSpeed("F0Ac");
    s->startButton()->click();
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0); // no load processes on these chips
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), readSmcFanSpeed("F0Mx"));
    EXPECT_EQ(s->startSpeeds(), QList<double>()); // no start capture
    run(10);
    EXPECT_EQ(mark(), 1);
    EXPECT_FALSE(s->testLogDict().contains("StartSpeed1"));
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_FALSE(FanSpeedScript::shared().fansForced());
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), idle);
}

// The Fan exam of an Apple-silicon Mac raises its fans through the bundle's SMC tool, which reaches
// the simulated controller through a socket in the temporary folder. A long temporary folder and
// no runtime folder (a socket path longer than an address holds) still let the exam pass. The
// socket is made once a program, so the exam runs in a program of its own, which exits 0 on a pass.
TEST_F(ThermalScreen, FanOnAnM1PassesUnderALongTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestFolder shared("TESSIV_TEST_LONG_TMPDIR");
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.path() + '/' + QString(200, 'l');
    ASSERT_TRUE(QDir().mkpath(folder));
    EnvironmentChanges environment;
    environment.unset("XDG_RUNTIME_DIR");
    environment.set("TMPDIR", folder.toLocal8Bit());
    EXPECT_EXIT(
        {
            auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
            s->startButton()->click();
            const bool raised = FanSpeedScript::shared().waitForIdle() && logged("Fan speed script exit status: 0");
            run(10);
            const int status = !raised ? 2 : mark() != 1 ? 3 : 0;
            // The fans given back (a script on a pool thread) before the program's objects go.
            FanSpeedScript::shared().waitForIdle();
            std::exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

// However the run starts, the fans' start speeds come from the first reading of the run: an auto
// run starts the test as the screen appears, before its first reading, when no fan is counted
// yet; the operator's Start may come before that reading or after it. The same Mac is judged
// alike each way: healthy fans pass a target of 20, and a first fan at 50 % warns and gets no
// verdict however far the fans then rise.
TEST_F(ThermalScreen, FanJudgesAlikeWhetherAnAutoRunOrTheOperatorStartsIt)
{
    enum Start { byAutoRun, beforeFirstReading, afterFirstReading };
    for (const bool fastAtStart : {false, true}) {
        for (const Start how : {byAutoRun, beforeFirstReading, afterFirstReading}) {
            SCOPED_TRACE(testing::Message() << "start " << how << (fastAtStart ? ", fast at start" : ""));
            machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
            rows("Fan");
            delegate.setExamConfigDict({{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", 20}}}});
            resetFanCountPublished();
            delegate.setFanCount(std::nullopt);
            delegate.setFanDict({});
            platform::sim::setCpuLoad(0.0);
            if (fastAtStart)
                platform::sim::setSmcValue("F0Ac", 2160 + (5927 - 2160) * 0.5); // exactly 50 %
            AutoRunControl::AutoRun()->setRunning(how == byAutoRun);

            auto *s = show<FanViewController>();
            if (how == afterFirstReading)
                run(1);
            if (how != byAutoRun)
                s->startButton()->click();
            ASSERT_TRUE(s->isTesting());
            run(1);
            ASSERT_EQ(s->startSpeeds().size(), 2);
            EXPECT_TRUE(s->testLogDict().contains("StartSpeed1"));
            EXPECT_TRUE(s->testLogDict().contains("StartSpeed2"));
            EXPECT_LT(s->startSpeeds()[1], 50);
            if (fastAtStart) {
                EXPECT_EQ(s->startSpeeds()[0], 8888);
                EXPECT_TRUE(s->attachedSheet());
                platform::sim::setSmcValue("F0Ac", 5900);
                platform::sim::setSmcValue("F1Ac", 5400);
            } else {
                EXPECT_LT(s->startSpeeds()[0], 50);
                EXPECT_FALSE(s->attachedSheet());
                platform::sim::setCpuLoad(1.0);
            }
            run(3);
            EXPECT_EQ(mark(), fastAtStart ? -1 : 1);
            AutoRunControl::AutoRun()->setRunning(false);
            if (s->attachedSheet())
                s->attachedSheet()->done(QMessageBox::Ok);
            s->viewWillDisappear();
            CpuLoad::shared().killAll();
        }
    }
}

// Early macOS 11 reports an M1's processor as "Apple processor": its model identifier names the
// chip, so the temperature test watches the chip's sensor and the fan test forces the fans.
TEST_F(ThermalScreen, AnM1CallingItselfAppleProcessorIsKnownByItsModel)
{
    machine("mbp18-apple-silicon", "Apple processor", "MacBookPro18,3");
    rows("Temperature");
    platform::sim::setHidTemperature("SOC MTR Temp Sensor0", 48.0);
    auto *t = show<TemperatureViewController>();
    run(1);
    t->startButton()->click();
    EXPECT_EQ(t->startTemperature(), 48.0);
    platform::sim::setHidTemperature("SOC MTR Temp Sensor0", 53.5);
    run(2);
    EXPECT_EQ(mark(), 1);

    rows("Fan");
    auto *f = show<FanViewController>();
    run(1);
    f->startButton()->click();
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0); // no load processes on these chips
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), readSmcFanSpeed("F0Mx"));
    run(10);
    EXPECT_EQ(mark(), 1);
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_FALSE(FanSpeedScript::shared().fansForced());
}

TEST_F(ThermalScreen, FanWithoutFansIsNotAvailable)
{
    auto *s = showFans("mba-m2", "Apple M2", "Mac14,2");
    s->startButton()->click();
    run(1);
    EXPECT_EQ(mark(), -2);
    EXPECT_TRUE(s->attachedSheet());
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusNotAvailable);
    FanSpeedScript::shared().waitForIdle();
}

// The script cannot reach the SMC, so the idle fans are never raised: as soon as it has failed the
// exam is not available, naming the script, and the operator is not left watching the hint for
// the 300 seconds. A failure that comes after the operator stopped the test records nothing.
TEST_F(ThermalScreen, FanOnAnM1WhoseScriptFailsIsNotAvailableAtOnce)
{
    auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    const QByteArray socket = qgetenv("TESSIV_SMC_SOCKET");
    ASSERT_FALSE(socket.isEmpty());
    qputenv("TESSIV_SMC_SOCKET", "/nonexistent/smc.socket");

    s->startButton()->click();
    s->startButton()->click(); // stopped before the script has ended
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    run(1);
    EXPECT_EQ(mark(), -1);
    EXPECT_FALSE(s->attachedSheet());

    s->startButton()->click();
    const bool idle = FanSpeedScript::shared().waitForIdle();
    ASSERT_TRUE(idle);
    EXPECT_TRUE(logged("Fan speed script exit status: 2"));
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), 0.0);
    QCoreApplication::processEvents(); // the script's end, no time passed
    EXPECT_EQ(mark(), -2) << "the fans were failed for their script";
    EXPECT_FALSE(s->isTesting());
    EXPECT_FALSE(s->testingHint()->isVisible());
    ASSERT_TRUE(s->attachedSheet());
    EXPECT_TRUE(s->attachedSheet()->text().contains("ScriptToSetFanSpeed.sh"));
    EXPECT_EQ(s->attachedSheet()->text(),
              CustomUtil::langStr("LOCALIZE_EXAM_TOOL_FAILED").arg("ScriptToSetFanSpeed.sh").arg(2))
        << "told as failed with its status, not as no answer";
    EXPECT_TRUE(logged("ScriptToSetFanSpeed.sh failed with exit status 2: Fan is not available"));
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusNotAvailable);
    FanSpeedScript::shared().waitForIdle(); // the fans given back, as far as the script can
    qputenv("TESSIV_SMC_SOCKET", socket);
}

// A script that hangs on an SMC that never answers gave no answer: its limit ends it with the
// SMC tool under it, and the exam is not available, saying so.
TEST_F(ThermalScreen, FanOnAnM1WhoseScriptHangsGaveNoAnswerAtItsLimit)
{
    auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    platform::sim::injectFailure("smc.socket.silent");
    CustomUtil::setTimeLimitCapForTesting(1);
    const auto restore = qScopeGuard([] {
        platform::sim::clearFailures();
        CustomUtil::setTimeLimitCapForTesting(0);
    });
    const ProcessMark processes;

    s->startButton()->click();
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    QCoreApplication::processEvents(); // the script's end
    EXPECT_EQ(mark(), -2);
    ASSERT_TRUE(s->attachedSheet());
    EXPECT_EQ(s->attachedSheet()->text(),
              CustomUtil::langStr("LOCALIZE_EXAM_TOOL_NO_ANSWER").arg("ScriptToSetFanSpeed.sh"));
    EXPECT_TRUE(logged("ScriptToSetFanSpeed.sh gave no answer: Fan is not available"));
    EXPECT_EQ(processes.livingAfterKills(), QList<qint64>{}) << "the script or its SMC tool left running";
}

// A fan that the profile describes as dead stays still when the script forces the fans: the Fan
// exam fails at its time-out on Apple silicon as on Intel, with one fan or two.
TEST_F(ThermalScreen, ADeadFanFailsTheFanExamOnAppleSilicon)
{
    struct Case
    {
        const char *profile, *processor, *model, *deadFan;
        QByteArray healthy, dead;
    };
    const Case cases[] = {
        {"mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3", "F1Ac",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000", "load": 5304.849999999999})",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000"})"},
        {"macmini-m4", "Apple M4", "Mac16,10", "F0Ac", R"({"key": "F0Ac", "type": "flt ", "bytes": "00007a44", "load": 4165.0})",
         R"({"key": "F0Ac", "type": "flt ", "bytes": "00000000"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        ProfileCopy deadFan(QString::fromLatin1(c.profile), {{c.healthy, c.dead}});
        resetFanCountPublished(); // a Mac of its own: its fans are counted anew
        delegate.setFanCount(std::nullopt);
        delegate.setFanDict({});
        auto *s = showFans(deadFan.path(), c.processor, c.model);
        s->startButton()->click();
        ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
        EXPECT_TRUE(logged("Fan speed script exit status: 0"));
        run(300);
        EXPECT_EQ(mark(), -1);
        EXPECT_EQ(readSmcFanSpeed(QString::fromLatin1(c.deadFan)), 0.0);
        run(1);
        EXPECT_EQ(mark(), 0);
        EXPECT_TRUE(logged("Fan Failed"));
        s->viewWillDisappear();
        ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
        QuenvoLogSender::sharedInstance().resetForTesting();
    }
}

// After the forced run passes, the page keeps the speeds the verdict was made on: the fans given
// back to the system stop at rest, and "Passed" must not stand beside a flat line and fans below
// their minimum. Shown again, the page reads the fans anew.
TEST_F(ThermalScreen, AfterAPassTheFanPageShowsTheRunItJudged)
{
    auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    s->startButton()->click();
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    run(10);
    ASSERT_EQ(mark(), 1);
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    ASSERT_EQ(readSmcFanSpeed("F0Ac"), 0.0); // given back: at rest
    run(5);
    ASSERT_EQ(s->fanTable()->rowCount(), 2);
    EXPECT_EQ(s->fanTable()->item(0, 2)->text(), "5779");
    EXPECT_EQ(s->fanTable()->item(1, 2)->text(), "6241");
    EXPECT_EQ(s->fanTable()->item(0, 4)->text(), "100.00 %");
    for (const char *plot : {"FanSpeed0", "FanSpeed1"}) {
        const QList<double> drawn = ys(s->fanChart()->plot(plot));
        ASSERT_GE(drawn.size(), 10) << plot;
        EXPECT_EQ(drawn.last(), 100) << plot;
        EXPECT_EQ(drawn.count(100.0), 10) << plot << ": the ten checks the pass was made on";
    }
    EXPECT_EQ(s->startButtonStatus(), TestViewController::statusPassed);

    s->viewWillDisappear();
    s->viewWillAppear();
    run(1);
    EXPECT_EQ(s->fanTable()->item(0, 2)->text(), "0");
    EXPECT_EQ(ys(s->fanChart()->plot("FanSpeed0")).last(), 0);
}

// Intel fans are given back slowing down from the load, not stopped: after a pass or a fail their
// page goes on reading them every second, as before the test.
TEST_F(ThermalScreen, AfterAVerdictTheIntelFanPageGoesOnReadingTheFans)
{
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes ? "passed" : "failed");
        auto *s = showFans("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
        s->startButton()->click();
        platform::sim::setCpuLoad(passes ? 1.0 : 0.0);
        run(passes ? 5 : 301);
        ASSERT_EQ(mark(), passes ? 1 : 0);
        platform::sim::setSmcValue("F0Ac", 3000);
        run(1);
        EXPECT_EQ(s->fanTable()->item(0, 2)->text(), "3000");
        const double percentage = std::round((3000.0 - 2160) / (5927 - 2160) * 10000) / 100;
        EXPECT_EQ(s->fanTable()->item(0, 4)->text(), QString::number(percentage, 'f', 2) + " %");
        EXPECT_DOUBLE_EQ(ys(s->fanChart()->plot("FanSpeed0")).last(), percentage);
        s->viewWillDisappear();
        platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
    }
}

// A fan reading no fan can turn at (a faulty sensor's largest float, not a number) is shown as it
// comes: never rounded into a number it is not (beyond a 64-bit integer, rounding is undefined).
TEST_F(ThermalScreen, FanReadingsNoFanTurnsAtAreShownAsTheyCome)
{
    auto *s = showFans("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    const float largest = std::numeric_limits<float>::max();
    platform::sim::setSmcKey("F0Ac", "flt ", QByteArray(reinterpret_cast<const char *>(&largest), sizeof largest));
    run(1);
    ASSERT_EQ(s->fanTable()->rowCount(), 2);
    EXPECT_EQ(s->fanTable()->item(0, 1)->text(), "1200");
    EXPECT_EQ(s->fanTable()->item(0, 2)->text().toStdString(), "3.4028234663852886e+38");
    EXPECT_EQ(s->fanTable()->item(0, 4)->text(), "100.00 %");
    EXPECT_EQ(ys(s->fanChart()->plot("FanSpeed0")).last(), 100);
}

TEST_F(ThermalScreen, FanJudgesAThirdFanAndTimesOutAtTick301)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Fan");
    platform::sim::setSmcKey("FNum", "ui8 ", QByteArray("\x03", 1));
    platform::sim::setSmcKey("F2ID", "{fds", QByteArray("\0\0\0\0Rear\0\0\0\0\0\0\0\0", 16));
    platform::sim::setSmcKey("F2Ac", "fpe2", QByteArray("\x20\x00", 2));
    platform::sim::setSmcKey("F2Mn", "fpe2", QByteArray("\x1f\x40", 2));
    platform::sim::setSmcKey("F2Mx", "fpe2", QByteArray("\x55\xc4", 2));
    auto *s = show<FanViewController>();
    run(1);
    EXPECT_EQ(s->fanTable()->rowCount(), 3);
    s->startButton()->click();
    platform::sim::setCpuLoad(1.0); // the first two fans rise, the third one stays
    run(299);
    EXPECT_EQ(mark(), -1);
    run(1);
    EXPECT_EQ(mark(), -1);
    run(1);
    EXPECT_EQ(mark(), 0);
    EXPECT_TRUE(logged("Fan Failed"));
}

TEST_F(ThermalScreen, VerdictsMoveOnOnlyUnderAnAutoRunAndCountsRestToTheSharedStart)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Fan");
    AutoRunControl::AutoRun()->setStartSecond(15);
    auto *fan = show<FanViewController>();
    run(1);
    fan->startButton()->click();
    EXPECT_EQ(fan->outlets().countDownLabel->text(), "300");
    fan->startButton()->click(); // stopped: no mark, no move, the shared count again
    QCoreApplication::processEvents();
    EXPECT_EQ(fan->outlets().countDownLabel->text(), "15");
    EXPECT_EQ(delegate.SelectedRow(), 2);
    fan->viewWillDisappear();

    rows("Temperature");
    AutoRunControl::AutoRun()->setRunning(true); // a screen shown during an auto run starts
    auto *s = show<TemperatureViewController>();
    ASSERT_TRUE(s->isTesting());
    run(1);
    platform::sim::setSmcValue("TCXC", 70.0);
    run(2);
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(delegate.SelectedRow(), 4);
    AutoRunControl::AutoRun()->setRunning(false);
}

TEST_F(ThermalScreen, OnTheMacMiniBothScreensPass)
{
    machine("macmini-m4", "Apple M4", "Mac16,10");
    rows("Temperature");
    auto *t = show<TemperatureViewController>();
    run(1);
    ASSERT_TRUE(t->currentTemperature());
    const double start = *t->currentTemperature();
    t->startButton()->click();
    EXPECT_EQ(t->startTemperature(), start);
    platform::sim::setHidTemperature("PMU tdie1", start + 5.5);
    run(2);
    EXPECT_EQ(mark(), 1);

    rows("Fan");
    auto *f = show<FanViewController>();
    run(1);
    EXPECT_EQ(f->fanTable()->rowCount(), 1);
    f->startButton()->click();
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    run(10); // every fan turning at ten checks
    EXPECT_EQ(mark(), 1);
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_FALSE(FanSpeedScript::shared().fansForced());
}

// ---- On the program's own load ----

// A person's run on a workstation busy with a build: the host's processors are never idle, yet the
// simulated Mac rests until the exams put their load on it, warms under that load and cools after.
TEST_F(ThermalScreen, ExamsPassOnTheProgramsOwnLoadBesideABusyHost)
{
    platform::sim::setCpuTicksSource([this]() -> std::optional<HostCpuLoadInfo> {
        const quint32 n = ++tickReads;
        return HostCpuLoadInfo{n * 90, n * 10, 0, 0};
    });
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    followProgramLoad();
    rows("Temperature");
    auto *t = show<TemperatureViewController>();
    run(30);
    ASSERT_TRUE(t->currentTemperature());
    EXPECT_NEAR(*t->currentTemperature(), 51.0, 0.5);
    t->startButton()->click();
    EXPECT_NEAR(t->startTemperature(), 51.0, 0.5) << "refused as too hot";
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    run(5);
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    const double warm = platform::sim::cpuLoad();
    EXPECT_GT(warm, 0.1);
    run(60);
    EXPECT_LT(platform::sim::cpuLoad(), warm / 4) << "it did not cool after the load";

    rows("Fan");
    delegate.setExamConfigDict({{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", 20}}}});
    auto *f = show<FanViewController>();
    run(1);
    f->startButton()->click();
    ASSERT_EQ(f->startSpeeds().size(), 2);
    EXPECT_LT(f->startSpeeds()[0], 10);
    EXPECT_EQ(CpuLoad::shared().runningCount(), 4);
    run(10);
    EXPECT_EQ(mark(), 1);
}

// Faulty Macs described by their profiles fail on the same load: a right fan that does not speed
// up (no load value) fails the fan test at its time-out, while the temperature still passes; a
// CPU sensor that runs hot at rest is refused at Start.
TEST_F(ThermalScreen, AFaultyFanOrAHotSensorFailsOnTheProgramsLoad)
{
    const QString intel = "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz";
    ProfileCopy stuckFan("mbp15-intel-touchbar", {{R"({"key": "F1Ac", "type": "fpe2", "bytes": "1f44", "load": 4665.65})",
                                                   R"({"key": "F1Ac", "type": "fpe2", "bytes": "1f44"})"}});
    machine(stuckFan.path(), intel, "MacBookPro15,1");
    followProgramLoad();
    rows("Temperature");
    auto *t = show<TemperatureViewController>();
    run(1);
    t->startButton()->click();
    run(5);
    EXPECT_EQ(mark(), 1);
    run(60);

    rows("Fan");
    auto *f = show<FanViewController>();
    run(1);
    f->startButton()->click();
    run(300);
    EXPECT_EQ(mark(), -1);
    EXPECT_GT(readSmcFanSpeed("F0Ac"), 4500);
    EXPECT_EQ(readSmcFanSpeed("F1Ac"), 2001);
    run(1);
    EXPECT_EQ(mark(), 0);
    EXPECT_TRUE(logged("Fan Failed"));
    f->viewWillDisappear();

    ProfileCopy hotSensor("mbp15-intel-touchbar", {{R"({"key": "TCXC", "type": "sp78", "bytes": "3300", "load": 94.0})",
                                                    R"({"key": "TCXC", "type": "sp78", "bytes": "5200", "load": 99.0})"}});
    machine(hotSensor.path(), intel, "MacBookPro15,1");
    followProgramLoad();
    rows("Temperature");
    t = show<TemperatureViewController>();
    run(30);
    t->startButton()->click();
    EXPECT_EQ(t->startTemperature(), 8888);
    EXPECT_TRUE(t->attachedSheet());
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
}

// Another client of the SMC's socket that connects and asks nothing holds up neither the script
// that raises the fans nor the one that gives them back.
TEST_F(ThermalScreen, AnIdleSmcClientHoldsUpNeitherFanScript)
{
    machine("mbp18-apple-silicon", "Apple M1 Pro", "MacBookPro18,3");
    rows("Fan");
    auto *s = show<FanViewController>();
    run(1); // the screen has read the fans: the socket is open
    const double idle = readSmcFanSpeed("F0Ac");
    const QByteArray path = qgetenv("TESSIV_SMC_SOCKET");
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const platform::UnixSocketAddress address(path.toStdString());
    ASSERT_TRUE(address.valid());
    ASSERT_EQ(::connect(client, address.get(), address.size()), 0);

    s->startButton()->click();
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_TRUE(logged("Fan speed script exit status: 0"));
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), readSmcFanSpeed("F0Mx"));
    run(10);
    EXPECT_EQ(mark(), 1);
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    EXPECT_TRUE(logged("Fan speed script (auto) exit status: 0"));
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), idle);
    ::close(client);
}

TEST_F(ThermalScreen, FanTargetThatIsNoNumberFallsBackWithALevelThreeLine)
{
    machine("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1");
    rows("Fan");
    delegate.setExamConfigDict({{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", "250"}}}});
    auto *s = show<FanViewController>();
    EXPECT_EQ(s->speedDifferentTarget(), 3);
    EXPECT_TRUE(logged("SPEED_DIFFERENT_TARGET is not a number from 0 to 100 (250)"));
}

} // namespace
