#pragma once
// Processor-time clocks and the min/max statistics for benchmarks on a machine shared with other
// work: the time a thread or the whole process spent on a processor does not grow while it waits
// for one, where wall time does. Run with --benchmark_repetitions=5 (or more) to get min, median
// and max over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace benchcpu {

inline double secondsOf(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// The calling thread's processor time, in seconds.
inline double threadSeconds() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }
// The processor time of every thread of the process, in seconds.
inline double processSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }

// Adds min and max to the mean, median and spread of repeated runs: BENCHMARK(...)->Apply(withMinMax).
inline void withMinMax(benchmark::internal::Benchmark *b)
{
    b->ComputeStatistics("min",
                            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max",
                            [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

} // namespace benchcpu
