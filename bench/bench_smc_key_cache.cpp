// Cost of scanning the SMC: building the key cache (one key-at-index exchange per key) and reading
// every value (three exchanges per key), on the Intel profile's several hundred keys. The counters
// give the time per key and the user-client calls per key, so the cost of the same scan on a real
// controller (about 0.36 ms per key) can be set against it.
#include "probes/smc_sensors.h"

#include "platform/sim_control.h"

#include <benchmark/benchmark.h>

namespace {
constexpr double kRealMillisecondsPerKey = 0.36;

bool useIntelProfile()
{
    static const bool loaded = platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
    return loaded;
}

void setCounters(benchmark::State &state, int keys, quint64 calls)
{
    const double iterations = double(state.iterations());
    state.counters["keys"] = keys;
    state.counters["time_per_key"] =
        benchmark::Counter(double(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double callsPerKey = double(calls) / iterations / keys;
    state.counters["calls_per_key"] = callsPerKey;
    // A real key-at-index exchange costs about 0.36 ms; an exchange is five user-client calls.
    state.counters["real_hw_ms"] = keys * kRealMillisecondsPerKey * callsPerKey / 5.0;
}
} // namespace

static void BM_BuildSmcKeyCache(benchmark::State &state)
{
    if (!useIntelProfile()) {
        state.SkipWithError("profile not loaded");
        return;
    }
    const int keys = SMCInterface::create()->keyCount();
    const quint64 before = SMCInterface::userClientCalls();
    for (auto _ : state) {
        SMCSensors sensors;
        benchmark::DoNotOptimize(sensors.cache().keyDescriptions.size());
    }
    setCounters(state, keys, SMCInterface::userClientCalls() - before);
}
BENCHMARK(BM_BuildSmcKeyCache)->Unit(benchmark::kMillisecond);

static void BM_ReadAllSmcValues(benchmark::State &state)
{
    if (!useIntelProfile()) {
        state.SkipWithError("profile not loaded");
        return;
    }
    const SMCSensors sensors;
    const int keys = sensors.smc()->keyCount();
    const quint64 before = SMCInterface::userClientCalls();
    for (auto _ : state)
        benchmark::DoNotOptimize(sensors.allValues().size());
    setCounters(state, keys, SMCInterface::userClientCalls() - before);
}
BENCHMARK(BM_ReadAllSmcValues)->Unit(benchmark::kMillisecond);

// The naming rules alone, without the controller.
static void BM_KeyCacheNaming(benchmark::State &state)
{
    if (!useIntelProfile()) {
        state.SkipWithError("profile not loaded");
        return;
    }
    const auto smc = SMCInterface::create();
    QStringList keys;
    for (int i = 0; i < smc->keyCount(); ++i)
        keys.append(SMCSensors::dictKeyFromInt(smc->keyAtIndex(i)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SMCSensors::buildKeyCache(keys).keyDescriptions.size());
    state.counters["keys"] = double(keys.size());
}
BENCHMARK(BM_KeyCacheNaming)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
