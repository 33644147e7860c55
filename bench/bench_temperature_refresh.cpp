// One second of the temperature screen during a test, as the program lives it: the screen's own
// timers fire (the sensor refresh, the pass check, the CPU usage sampler), the sensors are read
// on a worker thread, and the main thread's event loop then runs as it does in the program: the
// finished refresh (table, CPU temperature point and chart), the usage sample and its chart, the
// table's and the header's delayed layouts, and the drawing of what changed.
// Measured at 31, 80 and 160 sensors, on an Intel Mac (SMC keys) and on an Apple-silicon Mac (HID
// sensors); every sensor's reading changes every second, as it does under load.
// The time column is the main thread's processor time per second of the screen (the goal is at
// most 5 ms at 80 sensors, and no more at 160 than at 31); other_threads_ms is the rest of the
// process (the sensor reads and the usage sampler).
#include "cpu_figures.h"

#include "app/app_delegate.h"
#include "app/launch_sequence.h"
#include "app/timer_seam.h"
#include "exams/power/temperature_view_controller.h"
#include "platform/sim_control.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"
#include "probes/smc_temperatures.h"

#include <QApplication>
#include <QEventLoop>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

enum Path { Intel = 0, AppleSilicon = 1 };

QVariantList keyRecord(const QString &key, const QString &name)
{
    const QByteArray k = key.toLatin1();
    const quint32 code =
        quint32(quint8(k[0])) << 24 | quint32(quint8(k[1])) << 16 | quint32(quint8(k[2])) << 8 | quint8(k[3]);
    return {QVariantMap{{"key", key}, {"intKey", qlonglong(code)}, {"keyDescription", name}}};
}

// The simulated Mac with `sensors` temperature sensors: the profile's own, then added ones.
struct Machine
{
    AppDelegate delegate;
    QObject facts;
    QStringList added; // SMC keys (Intel) or HID products (Apple silicon) the benchmark adds
    Path path;

    Machine(Path p, int sensors) : path(p)
    {
        const bool intel = path == Intel;
        platform::sim::useProfile(intel ? QStringLiteral(":/machines/mbp15-intel-touchbar.json")
                                        : QStringLiteral(":/machines/mba-m2.json"));
        platform::sim::setCpuLoad(0.5);
        AppDelegate::setShared(&delegate);
        facts.setProperty("sysProcessorName", intel ? "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz" : "Apple M2");
        facts.setProperty("sysModelID", intel ? "MacBookPro15,1" : "Mac14,2");
        delegate.setDeviceInfo(&facts);
        QVariantList keys = LaunchSequence::smcKeyLists(SMCSensors().allValues().keys(),
                                                        SmcKeyDescriptions().smcKeyHumanReadableNames)
                                .temperature;
        if (intel) {
            for (int i = 0; keys.size() < sensors; ++i) {
                const QString key = QStringLiteral("Tz%1").arg(i, 2, 16, QLatin1Char('0'));
                platform::sim::setSmcKey(key, QStringLiteral("sp78"), QByteArray(2, '\0'));
                keys += keyRecord(key, QStringLiteral("Added sensor %1").arg(i));
                added.append(key);
            }
        } else {
            const qsizetype own = AppleSiliconTemperatureDictionary().size();
            for (qsizetype i = own; i < sensors; ++i)
                added.append(QStringLiteral("Added sensor %1").arg(i));
        }
        delegate.setTemperatureKeys(keys);
        moveReadings(0);
    }
    ~Machine() { AppDelegate::setShared(nullptr); }

    // New readings for the added sensors; the profile's own follow the load level.
    void moveReadings(int tick)
    {
        platform::sim::setCpuLoad(0.3 + 0.1 * (tick % 7));
        for (int i = 0; i < added.size(); ++i) {
            const double celsius = 35.0 + (i * 7 + tick) % 40 + 0.25 * (tick % 4);
            if (path == Intel)
                platform::sim::setSmcValue(added[i], celsius);
            else
                platform::sim::setHidTemperature(added[i], celsius);
        }
    }
};

// The host's ticks as the usage sampler reads them: a busy share that moves with each reading.
std::optional<platform::HostCpuLoadInfo> movingTicks()
{
    static std::atomic<quint32> reads{0};
    const quint32 n = ++reads;
    return platform::HostCpuLoadInfo{n * 40 + (n % 5) * 3, n * 10, n * 50, 0};
}

// Runs the main thread's event loop as the program does between two seconds: the worker results
// arrive, and the zero-time timers (delayed layouts) and posted updates (drawing) they cause run.
void runEventLoopAfterTheSecond()
{
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QEventLoop loop;
        QTimer::singleShot(15, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

static void BM_TemperatureRefresh(benchmark::State &state)
{
    const int sensors = int(state.range(0));
    Machine machine(Path(state.range(1)), sensors);
    platform::sim::setCpuTicksSource(movingTicks);
    TimeSeam::enableVirtualTime();
    double mainSeconds = 0, processSeconds = 0;
    int tick = 0;
    {
        TemperatureViewController screen;
        screen.resize(1000, 700);
        screen.viewWillAppear();
        screen.show();
        screen.viewDidAppear();
        // The first second fills the table: the rows are made once, later seconds change them.
        TimeSeam::advance(1000);
        runEventLoopAfterTheSecond();
        for (auto _ : state) {
            machine.moveReadings(++tick);
            const double main0 = benchcpu::threadSeconds(), process0 = benchcpu::processSeconds();
            TimeSeam::advance(1000);
            runEventLoopAfterTheSecond();
            const double main = benchcpu::threadSeconds() - main0;
            mainSeconds += main;
            processSeconds += benchcpu::processSeconds() - process0;
            state.SetIterationTime(main);
        }
        state.counters["table_rows"] = screen.temperatureTable()->rowCount();
        screen.viewWillDisappear();
        runEventLoopAfterTheSecond();
    }
    TimeSeam::disableVirtualTime();
    platform::sim::setCpuTicksSource({});
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["main_thread_ms"] = mainSeconds / n * 1e3;
    state.counters["other_threads_ms"] = (processSeconds - mainSeconds) / n * 1e3;
    state.SetLabel("goal <= 5 ms of main-thread CPU at 80 sensors, flat from 31 to 160");
}
BENCHMARK(BM_TemperatureRefresh)->Apply(benchcpu::withMinMax)
    ->ArgNames({"sensors", "apple_silicon"})
    ->ArgsProduct({{31, 80, 160}, {Intel, AppleSilicon}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
