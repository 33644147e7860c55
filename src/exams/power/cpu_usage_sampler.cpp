/*
 * Measures processor usage by reading the host's cumulative tick counters twice, about half a
 * second apart, and emitting the non-idle share in per cent. A timer calls sample every second.
 * Each sample reads the first ticks on a worker, waits 500 ms, then reads the second ticks and
 * computes the usage on another worker, and a watcher brings the result back to the sampler's
 * thread. m_generation is captured per sample and compared both before the second stage is
 * scheduled and before emitting, so cancel silences samples already under way.
 */
#include "exams/power/cpu_usage_sampler.h"

#include "app/timer_seam.h"
#include "platform/host_statistics.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

namespace {
constexpr int kSampleIntervalMs = 1000;
constexpr int kMeasureSpanMs = 500;

std::optional<CpuTicks> readTicks()
{
    CpuTicks ticks;
    if (!readHostCpuTicks(ticks))
        return std::nullopt;
    return ticks;
}
} // namespace

bool readHostCpuTicks(CpuTicks &ticks)
{
    QString error;
    const auto info = platform::hostStatistics().cpuLoadInfo(&error);
    if (!info) {
        std::printf("oops: %s\n", qPrintable(error));
        std::fflush(stdout);
        return false;
    }
    ticks.system = info->system;
    ticks.userPlusNice = quint32(info->user + info->nice);
    ticks.idle = info->idle;
    return true;
}

std::optional<double> cpuUsageBetween(const CpuTicks &first, const CpuTicks &second)
{
    // Example: an idle count that goes from 4294967290 to 5 gives quint32(5 - 4294967290) = 11,
    // the forward difference across the wrap.
    const auto delta = [](quint64 a, quint64 b) { return quint64(quint32(quint32(b) - quint32(a))); };
    const quint64 idle = delta(first.idle, second.idle);
    const quint64 total = delta(first.userPlusNice, second.userPlusNice)
                          + delta(first.system, second.system) + idle;
    if (total == 0)
        return std::nullopt;
    // Example: 30 user-plus-nice, 20 system and 50 idle ticks give a total of 100 and a usage of
    // 50.0.
    return (double(total) - double(idle)) * 100.0 / double(total);
}

CpuUsageSampler::CpuUsageSampler(QObject *parent) : QObject(parent) {}

CpuUsageSampler::~CpuUsageSampler() = default;

void CpuUsageSampler::start()
{
    if (!m_timer) {
        m_timer = new SeamTimer(this);
        connect(m_timer, &SeamTimer::timeout, this, &CpuUsageSampler::sample);
    }
    m_timer->start(kSampleIntervalMs);
    // The first sample starts now rather than one interval later.
    sample();
}

void CpuUsageSampler::cancel()
{
    ++m_generation;
    if (m_timer)
        m_timer->stop();
}

bool CpuUsageSampler::isRunning() const
{
    return m_timer && m_timer->isActive();
}

void CpuUsageSampler::sample()
{
    const quint64 generation = m_generation;
    const QFuture<std::optional<CpuTicks>> first = QtConcurrent::run(readTicks);
    SeamTimer::singleShot(kMeasureSpanMs, this, [this, generation, first] {
        if (generation != m_generation)
            return;
        auto *watcher = new QFutureWatcher<std::optional<double>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            const std::optional<double> usage = watcher->result();
            if (generation == m_generation && usage)
                emit usageSampled(*usage);
        });
        watcher->setFuture(QtConcurrent::run([first]() -> std::optional<double> {
            const std::optional<CpuTicks> a = first.result();
            // first.result() blocks this worker until the first read is done, so the second read
            // comes at least 500 ms after the first began; when the first read failed, no second
            // read is made.
            const std::optional<CpuTicks> b = a ? readTicks() : std::nullopt;
            if (!a || !b)
                return std::nullopt;
            return cpuUsageBetween(*a, *b);
        }));
    });
}
