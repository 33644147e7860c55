// The log queue under 10,000 lines per second from four threads: the time one tick takes on the
// main thread (moving the pending lines into the batch and building the upload body), and the
// cost of one addLog call while the other threads log too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "service/quenvo_log_sender.h"
#include "qt_bench_main.h"

namespace {

// Answers at once, after writing the body as the upload would.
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
        sender->sendLogDidReply(QVariantMap{{"RESULT", 0}});
    }
    qsizetype lastBodyBytes = 0;
};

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
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // one tick's worth of lines
        const qint64 before = sender.numberOfSentLogs();
        QElapsedTimer timer;
        timer.start();
        sender.checkLogs();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        lines += sender.numberOfSentLogs() - before;
    }
    state.counters["lines_per_batch"] = benchmark::Counter(
        static_cast<double>(lines) / static_cast<double>(state.iterations()));
    state.counters["body_bytes"] = static_cast<double>(delegate.lastBodyBytes);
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
