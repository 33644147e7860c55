// The simulated Mac's load: the processor time the program itself spends (its own threads and the
// processes it started, such as the CPU-load processes of the power and thermal tests), turned
// into a load level 0..1 that warms the machine along the profile's curve. Other programs of the
// host do not warm it, and do not cool it either: the time a thread of the program spent waiting
// for a processor the host gave to others counts as busy too (on a host kept busy by a build, the
// load processes get a fraction of a core each, while on the Mac they would each have one).
#include "platform/sim_control.h"
#include "platform/sim_machine.h"
#include "platform/sim_profile_reader.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace platform::sim {
namespace {

constexpr qint64 kMeasureIntervalMs = 500;

struct ProcessTimes
{
    qint64 parent = 0;
    qint64 ticks = 0; // user and system time, its own and that of its ended children
};

// A /proc/<pid>/stat line: the parent's id (field 4) and the times (fields 14 to 17). The
// command name (field 2) is in parentheses and may hold spaces and parentheses itself, so the
// fields are counted from the last ')'.
std::optional<ProcessTimes> processTimes(const QString &statFile)
{
    QFile file(statFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> f = line.mid(close + 1).simplified().split(' ');
    // f[0] is field 3 (the state).
    if (f.size() < 15)
        return std::nullopt;
    ProcessTimes t;
    t.parent = f[1].toLongLong();
    for (int i = 11; i <= 14; ++i)
        t.ticks += f[i].toLongLong();
    return t;
}

// The ids of this process's running children: the kernel's list per thread where it keeps one,
// else every process whose parent this is.
QList<qint64> childProcesses()
{
    QList<qint64> children;
    bool listed = false;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        listed = true;
        for (const QByteArray &id : file.readAll().simplified().split(' '))
            if (!id.isEmpty())
                children.append(id.toLongLong());
    }
    if (listed)
        return children;
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        if (const auto t = processTimes(proc.filePath(entry + QStringLiteral("/stat"))); t && t->parent == self)
            children.append(pid);
    }
    return children;
}

} // namespace

std::optional<double> programCpuSecondsFromProc()
{
    const auto self = processTimes(QStringLiteral("/proc/self/stat"));
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!self || ticksPerSecond <= 0)
        return std::nullopt;
    qint64 ticks = self->ticks;
    // A child that has ended and been waited for is in this process's children's times already;
    // one that has ended but not yet been waited for still answers with its own.
    for (const qint64 child : childProcesses())
        if (const auto t = processTimes(QStringLiteral("/proc/%1/stat").arg(child)); t && t->parent == ::getpid())
            ticks += t->ticks;
    return double(ticks) / double(ticksPerSecond);
}

QHash<qint64, TaskSchedTimes> programTaskTimes()
{
    QHash<qint64, TaskSchedTimes> times;
    const auto addTasks = [&](const QString &process) {
        const QDir tasks(process + QStringLiteral("/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // schedstat: time on a processor, time waiting on a run queue (ns), time slices.
            QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> f = file.readAll().simplified().split(' ');
            if (f.size() < 2)
                continue;
            bool runOk = false, waitOk = false;
            const TaskSchedTimes t{f[0].toLongLong(&runOk), f[1].toLongLong(&waitOk)};
            if (runOk && waitOk && t.runNs >= 0 && t.waitNs >= 0)
                times.insert(task.toLongLong(), t);
        }
    };
    addTasks(QStringLiteral("/proc/self"));
    for (const qint64 child : childProcesses())
        addTasks(QStringLiteral("/proc/%1").arg(child));
    return times;
}

std::optional<double> programCpuSeconds()
{
    if (const auto &source = Machine::instance().programCpuSource)
        return source();
    return programCpuSecondsFromProc();
}

SimThermal thermalCurve(const QVariantMap &document)
{
    SimThermal curve;
    const auto t = Reader(document, {}).object(QStringLiteral("thermal"));
    if (!t)
        return curve;
    const auto positive = [&](const QString &key, double fallback) {
        const double v = t->number(key, fallback);
        if (!(v > 0) || !std::isfinite(v))
            throw ProfileFieldError{t->field(key) + QStringLiteral(": not a positive number")};
        return v;
    };
    curve.fullLoadProcessors = positive(QStringLiteral("fullLoadProcessors"), curve.fullLoadProcessors);
    curve.warmingMs = positive(QStringLiteral("warmingSeconds"), curve.warmingMs / 1000.0) * 1000.0;
    curve.coolingMs = positive(QStringLiteral("coolingSeconds"), curve.coolingMs / 1000.0) * 1000.0;
    return curve;
}

double loadLevel(MachineState &s)
{
    if (!s.loadMeasured)
        return s.cpuLoad;
    const qint64 now = loadClockMs();
    if (!s.levelAtMs || now < *s.levelAtMs)
        s.levelAtMs = now; // at first: at rest until the program's load is measured
    if (!s.lastCpuSeconds || now - s.lastCpuAtMs >= kMeasureIntervalMs || now < s.lastCpuAtMs) {
        if (const auto cpu = programCpuSeconds()) {
            // A source put in place of /proc stands for the whole measure.
            const bool fromProc = !Machine::instance().programCpuSource;
            QHash<qint64, TaskSchedTimes> tasks = fromProc ? programTaskTimes() : QHash<qint64, TaskSchedTimes>();
            if (s.lastCpuSeconds && now > s.lastCpuAtMs) {
                // A thread that wanted a processor nearly all the interval (running or waiting
                // for one), such as a load process, would have kept one busy on the Mac: its wait
                // counts as busy time. The wait of a thread that mostly slept is the host's
                // business, not work the Mac would have done. A thread seen for the first time
                // started within the interval.
                const qint64 intervalNs = (now - s.lastCpuAtMs) * 1000000;
                qint64 waitedNs = 0;
                for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
                    const TaskSchedTimes before = s.lastTaskTimes.value(it.key());
                    const qint64 run = std::max<qint64>(0, it->runNs - before.runNs);
                    const qint64 wait = std::max<qint64>(0, it->waitNs - before.waitNs);
                    if (run + wait >= intervalNs * 8 / 10)
                        waitedNs += wait;
                }
                // Processors kept busy over the interval (a clock that went back counts nothing).
                const double busy = (std::max(0.0, *cpu - *s.lastCpuSeconds) + double(waitedNs) / 1e9) * 1000.0
                                    / double(now - s.lastCpuAtMs);
                s.measuredTarget = std::clamp(busy / s.thermal.fullLoadProcessors, 0.0, 1.0);
            }
            s.lastCpuSeconds = cpu;
            s.lastCpuAtMs = now;
            s.lastTaskTimes = std::move(tasks);
        }
    }
    if (now > *s.levelAtMs) {
        const double constant = s.measuredTarget > s.cpuLoad ? s.thermal.warmingMs : s.thermal.coolingMs;
        const double step = 1.0 - std::exp(-double(now - *s.levelAtMs) / constant);
        s.cpuLoad = std::clamp(s.cpuLoad + (s.measuredTarget - s.cpuLoad) * step, 0.0, 1.0);
        s.levelAtMs = now;
    }
    return s.cpuLoad;
}

} // namespace platform::sim
