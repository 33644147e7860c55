// The log queue under 10,000 lines per second from four threads: the main thread's time per tick
// (the tick itself, then the upload's reply, which the request layer delivers there; the batch and
// the body are built elsewhere), and the cost of one addLog call while the other threads log too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "service/quenvo_log_sender.h"
#include "qt_bench_main.h"

namespace {

// Writes the body as the request layer would, on the thread that hands it over, and answers at
// once through the main thread's event queue, as the request layer does.
class InstantDelegate : public YQLogSenderDelegate
{
public:
    bool yqLogSenderShouldStartSending(QuenvoLogSender *) override { return true; }
    QVariantMap yqLogSenderGetParameterForAPI(QuenvoLogSender *) override
    {
        return {{"TYPE", "QMV"}, {"OS", "OSX"}, {"IMEI", "C02BENCH0001"},
                {"SERIAL", "C02BENCH0001"}, {"MODEL", "MacBook Pro"}, {"BUNDLE_ID", "bench"}};
    }
    void yqLogSenderCallAPIWithParam(QuenvoLogSender *sender, const QVariantMap &param,
                                     const char *) override
    {
        lastBodyBytes = QJsonDocument(QJsonObject::fromVariantMap(param))
                            .toJson(QJsonDocument::Compact)
                            .size();
        QMetaObject::invokeMethod(
            sender, [sender] { sender->sendLogDidReply(QVariantMap{{"RESULT", 0}}); },
            Qt::QueuedConnection);
        answered = true;
    }
    std::atomic<qsizetype> lastBodyBytes{0};
    std::atomic<bool> answered{false};
};

// CPU time of the calling thread, in nanoseconds: on a busy machine the wall time of a short step
// also holds the time the thread waited for a core.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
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
    ~Producers()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_TickUnderLoad(benchmark::State &state)
{
    QuenvoLogSender &sender = QuenvoLogSender::sharedInstance();
    sender.resetForTesting();
    AppDelegate app;
    AppDelegate::setShared(&app);
    InstantDelegate delegate;
    sender.setDelegate(&delegate);
    Producers producers;
    qint64 lines = 0;
    qint64 cpuNs = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // one tick's worth of lines
        const qint64 before = sender.numberOfSentLogs();
        delegate.answered = false;
        QElapsedTimer timer;
        timer.start();
        qint64 cpuStart = threadCpuNs();
        sender.checkLogs();
        qint64 mainThreadNs = timer.nsecsElapsed();
        cpuNs += threadCpuNs() - cpuStart;
        // The main thread is free while the body is built; only the reply's handling counts.
        while (!delegate.answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timer.restart();
        cpuStart = threadCpuNs();
        QCoreApplication::processEvents();
        mainThreadNs += timer.nsecsElapsed();
        cpuNs += threadCpuNs() - cpuStart;
        state.SetIterationTime(double(mainThreadNs) / 1e9);
        lines += sender.numberOfSentLogs() - before;
    }
    state.counters["lines_per_batch"] = benchmark::Counter(
        static_cast<double>(lines) / static_cast<double>(state.iterations()));
    state.counters["main_thread_cpu_ms"] = benchmark::Counter(
        double(cpuNs) / 1e6 / static_cast<double>(state.iterations()));
    state.counters["body_bytes"] = static_cast<double>(delegate.lastBodyBytes.load());
    sender.setDelegate(nullptr);
    AppDelegate::setShared(nullptr);
}
BENCHMARK(BM_TickUnderLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
    return runQtBenchmarks(argc, argv);
}
