// The log queue under 10,000 lines per second from four threads, with the program's own uploader
// (the request layer) against the local exam service on loopback: the main thread's CPU time per
// one-second tick (the tick, the request's start, its network events and the reply), and the lines
// the service received set against the lines logged. Also the cost of one addLog call while other
// threads log too.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "exam_service.h"
#include "local_exam_service.h"
#include "service/quenvo_log_sender.h"

namespace {

exam_service::ExamService *g_service = nullptr;
constexpr const char *kLogPath = exam_service::kPathUploadLog;

// CPU time of the calling thread, in nanoseconds: on a busy machine the wall time of a step also
// holds the time the thread waited for a core.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void turnEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Four threads logging 2,500 lines per second each, paced in steps of 10 ms.
class Producers
{
public:
    Producers()
    {
        for (int t = 0; t < 4; ++t)
            m_threads.emplace_back([this, t] {
                auto next = std::chrono::steady_clock::now();
                int n = 0;
                while (!m_stop) {
                    for (int i = 0; i < 25; ++i)
                        QuenvoLogSender::sharedInstance().addLog(
                            QStringLiteral("thread %1 line %2: Calling API (42): https://"
                                           "api.example/api/app/exam/update")
                                .arg(t)
                                .arg(n++),
                            1u);
                    next += std::chrono::milliseconds(10);
                    std::this_thread::sleep_until(next);
                }
            });
    }
    ~Producers() { stop(); }
    void stop()
    {
        m_stop = true;
        for (auto &t : m_threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_TickWithRealUploader(benchmark::State &state)
{
    QuenvoLogSender &sender = QuenvoLogSender::sharedInstance();
    sender.resetForTesting();
    g_service->clearRequests();
    AppDelegate app;
    AppDelegate::setShared(&app);
    QObject device;
    device.setProperty("sysSerialNumber", "C02BENCH0001");
    device.setProperty("sysModelName", "MacBook Pro");
    app.setDeviceInfo(&device);
    sender.setDelegate(&app);
    // In the program, launch has read the simulated Mac long before the first tick: read it once
    // here too, so the first repetition does not carry loading it.
    app.yqLogSenderGetParameterForAPI(&sender);
    Producers producers;
    sender.start(); // the program's own one-second tick
    for (auto _ : state) {
        const qint64 cpuStart = threadCpuNs();
        turnEventLoop(1000);
        state.SetIterationTime(double(threadCpuNs() - cpuStart) / 1e9);
    }
    producers.stop();
    // The lines still queued go out in the next ticks; at most 15 s for them.
    for (int i = 0; i < 150; ++i) {
        if (sender.pendingLogs().isEmpty() && !sender.isSending() && sender.sendingData().isEmpty())
            break;
        turnEventLoop(100);
    }
    sender.stop();
    qint64 delivered = 0;
    size_t largestBody = 0;
    const auto uploads = g_service->requestsTo(kLogPath);
    for (const auto &request : uploads) {
        delivered += qint64(request.body.value("DATA", nlohmann::json::array()).size());
        largestBody = std::max(largestBody, request.rawBody.size());
    }
    state.counters["lines_logged"] = double(sender.numberOfAddedLogs());
    state.counters["lines_delivered"] = double(delivered);
    state.counters["lines_abandoned"] = double(sender.numberOfAbandonedLogs());
    state.counters["lines_dropped"] = double(sender.numberOfDroppedLogs()); // by the pending cap
    state.counters["lines_left"] = double(sender.pendingLogs().size() + sender.sendingData().size());
    state.counters["bodies_received"] = double(uploads.size());
    state.counters["largest_body_bytes"] = double(largestBody);
    sender.resetForTesting();
    AppDelegate::setShared(nullptr);
}
BENCHMARK(BM_TickWithRealUploader)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); });

void BM_AddLogWhileOthersLog(benchmark::State &state)
{
    QuenvoLogSender &sender = QuenvoLogSender::sharedInstance();
    sender.resetForTesting();
    AppDelegate app;
    AppDelegate::setShared(&app);
    Producers producers;
    for (auto _ : state)
        sender.addLog(QStringLiteral("EXAM_TOKEN=abc measured line"), 1u);
    AppDelegate::setShared(nullptr);
    sender.removeAllLogs();
}
BENCHMARK(BM_AddLogWhileOthersLog)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    exam_service::ExamService service;
    startLocalExamService(service, dir);
    g_service = &service;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.stop();
    return 0;
}
