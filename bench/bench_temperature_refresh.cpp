// One refresh of the temperature screen on the default profile, as it runs once a second during a
// test: the sensor reads on the worker thread, then on the main thread the table, the CPU
// temperature point with its chart and the CPU usage sample with its chart, followed by what the
// event loop then does for them (the queued updates and the drawing of what changed). The load
// level moves every refresh, so the readings change as they do under a test.
// Counters: the main thread's time per refresh (the goal is under 5 ms), how much of it is drawing,
// the worker's time, and the whole refresh's share of one core at one refresh a second.
#include "app/app_delegate.h"
#include "app/launch_sequence.h"
#include "exams/power/temperature_view_controller.h"
#include "platform/sim_control.h"
#include "probes/smc_interface.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <benchmark/benchmark.h>

namespace {

struct Machine
{
    AppDelegate delegate;
    QObject facts;
    Machine()
    {
        platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
        platform::sim::setCpuLoad(0.5);
        AppDelegate::setShared(&delegate);
        facts.setProperty("sysProcessorName", "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz");
        delegate.setDeviceInfo(&facts);
        delegate.setTemperatureKeys(LaunchSequence::smcKeyLists(SMCSensors().allValues().keys(),
                                                                SmcKeyDescriptions().smcKeyHumanReadableNames)
                                        .temperature);
    }
};

TemperatureRules::SensorRefresh readOnWorker(const SMCInterface &smc, const QVariantList &keys)
{
    return TemperatureRules::readSensors(ChipFamily::None, false, true, {}, keys, [&](quint32 key) -> std::optional<double> {
        const QVariant v = smc.readValue(key);
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok && v.typeId() != QMetaType::QByteArray ? std::optional<double>(d) : std::nullopt;
    });
}

} // namespace

static void BM_TemperatureRefresh(benchmark::State &state)
{
    static Machine machine;
    TemperatureViewController screen;
    screen.resize(1000, 700);
    screen.viewWillAppear();
    screen.show();
    QCoreApplication::processEvents();
    const auto smc = SMCInterface::create();
    const QVariantList keys = machine.delegate.TemperatureKeys();

    qint64 workerNs = 0, mainNs = 0, drawNs = 0;
    double usage = 20;
    int tick = 0;
    for (auto _ : state) {
        platform::sim::setCpuLoad(0.3 + 0.1 * (tick++ % 7));
        QElapsedTimer t;
        t.start();
        const TemperatureRules::SensorRefresh refresh = readOnWorker(*smc, keys);
        workerNs += t.nsecsElapsed();
        t.restart();
        screen.applyRefresh(refresh);
        screen.addUsage(usage = usage > 90 ? 20 : usage + 7);
        const qint64 beforeDrawing = t.nsecsElapsed();
        // What the event loop does next: the queued updates of the charts and the table, and the
        // drawing of the regions they marked.
        QCoreApplication::sendPostedEvents();
        mainNs += t.nsecsElapsed();
        drawNs += t.nsecsElapsed() - beforeDrawing;
    }
    screen.viewWillDisappear();
    const double n = double(state.iterations());
    state.counters["main_thread_ms"] = double(mainNs) / n / 1e6;
    state.counters["of_which_drawing_ms"] = double(drawNs) / n / 1e6;
    state.counters["worker_ms"] = double(workerNs) / n / 1e6;
    state.counters["core_share_pct"] = (double(mainNs + workerNs) / n / 1e6) / 1000.0 * 100.0;
    state.counters["table_rows"] = screen.temperatureTable()->rowCount();
}
BENCHMARK(BM_TemperatureRefresh)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
