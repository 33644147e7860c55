#include "app/process_runner.h"

#include "app/custom_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <new>
#include <thread>

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How long an ended tool's process group gets to go after the polite signal, and the tool again
// after the hard one.
constexpr int kEndGraceMs = 500;
// How often a reader waiting for its tool looks whether the program is ending.
constexpr int kEndCheckMs = 50;

std::atomic<double> g_timeLimitCap{0};

// The time limit as a deadline; none for zero or below. The test cap shortens positive limits.
QDeadlineTimer deadlineFor(double timeout)
{
    if (timeout <= 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    const double cap = g_timeLimitCap.load();
    const double seconds = cap > 0 ? qMin(timeout, cap) : timeout;
    return QDeadlineTimer(qint64(qMin(seconds * 1000.0, double(std::numeric_limits<qint64>::max() / 2))));
}

int remainingMs(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

// One wait of a reader: until the deadline, but never longer than the ending check allows.
int sliceMs(const QDeadlineTimer &deadline)
{
    const int remaining = remainingMs(deadline);
    return remaining < 0 ? kEndCheckMs : qMin(remaining, kEndCheckMs);
}

// The runs whose programs are running, so that the program's end reaches every one.
struct RunControl
{
    std::atomic<bool> endNow{false};
    // A run of the program's last steps: it may start while the program is ending, and the end
    // does not end it (its own short limit does).
    bool whileEnding = false;
};

QMutex g_runsLock;
QWaitCondition g_runsEnded; // with g_runsLock: the last run has left
QList<RunControl *> g_runs;
bool g_ending = false; // under g_runsLock

// Enrols a run for its lifetime; refused (false) once the program is ending.
class RunEnrolment
{
public:
    explicit RunEnrolment(RunControl &control) : m_control(control)
    {
        QMutexLocker lock(&g_runsLock);
        m_enrolled = !g_ending || control.whileEnding;
        if (m_enrolled)
            g_runs.append(&m_control);
    }
    ~RunEnrolment()
    {
        QMutexLocker lock(&g_runsLock);
        g_runs.removeOne(&m_control);
        if (g_runs.isEmpty())
            g_runsEnded.wakeAll();
    }
    bool enrolled() const { return m_enrolled; }

private:
    RunControl &m_control;
    bool m_enrolled = false;
};

// The process groups of the running programs, in fixed slots of atomic ids, so that a signal
// handler can read them without a lock: 0 is a free slot, kReservedSlot one held for a run about to
// start its program, any other value a group's id. The slots live in memory shared with the
// children: a child writes its own group into its run's slot before it runs its program, so a
// group is listed from the moment it exists, not only once this process has heard that the
// program started. A group leaves the list as soon as its run is over; only in the moments
// between the end of its last member and that, could its id (handed out again only after the
// system's whole range of ids) name another group.
constexpr int kGroupSlots = 256;
constexpr pid_t kReservedSlot = -1;
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler and across processes");
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler and across processes");

struct GroupList
{
    std::atomic<pid_t> ids[kGroupSlots] = {};
    // Set by killAllGroupsNow before it reads the slots: a child that lists its group too late to
    // be read ends itself instead of running its program. Both sides write, then read, in the one
    // order of sequentially consistent operations, so one of them always sees the other.
    std::atomic<bool> closed{false};
};

GroupList *makeGroupList()
{
    void *memory = ::mmap(nullptr, sizeof(GroupList), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED)
        return new (memory) GroupList;
    // Without shared memory the groups are listed by this process alone, once started.
    static GroupList unshared;
    return &unshared;
}

// Made before main() runs, so that a signal handler never makes it.
GroupList *const g_groupList = makeGroupList();

std::atomic<pid_t> *reserveGroupSlot()
{
    for (std::atomic<pid_t> &slot : g_groupList->ids) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, kReservedSlot))
            return &slot;
    }
    tessivConsoleLine(Q_FUNC_INFO, __LINE__, QStringLiteral("no free slot for a process group"));
    return nullptr;
}

// In the child, between its start and its program: only async-signal-safe calls. The child leads
// a process group of its own (the shell and the program under it, and whatever they start), so
// that its end reaches all of it, and lists that group in its run's slot.
void becomeListedGroup(std::atomic<pid_t> *slot)
{
    ::setpgid(0, 0);
    if (!slot)
        return;
    slot->store(::getpid());
    if (g_groupList->closed.load())
        ::_exit(127);
}

// How one run ended.
struct BoundedRun
{
    bool started = false;
    bool timedOut = false;
    bool endedAtQuit = false;
    int exitCode = -1;
    QString startError;
};

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

// Ends a tool and everything it started: its process group gets SIGTERM, and what is left of it
// after the grace SIGKILL. Returns once the tool itself is gone; false when even the hard signal
// did not end it (a process stuck in the kernel).
bool endProcessGroup(QProcess &process, pid_t group)
{
    // A group that cannot be signalled (the tool had no group of its own yet): the tool alone.
    if (::kill(-group, SIGTERM) != 0)
        process.terminate();
    const QDeadlineTimer grace(kEndGraceMs);
    process.waitForFinished(remainingMs(grace));
    while (!grace.hasExpired() && groupAlive(group))
        QThread::msleep(10);
    if (::kill(-group, SIGKILL) != 0 && process.state() != QProcess::NotRunning)
        process.kill();
    return process.state() == QProcess::NotRunning || process.waitForFinished(kEndGraceMs);
}

// Runs the task and hands what it writes, read by read, to `take` (error output, output) until
// the process has ended, the deadline has passed or the program ends; a process still running
// then is ended with its whole process group. Every wait is bounded and happens here, on the
// calling thread, so the limit holds wherever the run is called from.
BoundedRun runBounded(const ShellTask &task, const QDeadlineTimer &deadline, RunControl &control,
                      const std::function<void(const QByteArray &, const QByteArray &)> &take)
{
    BoundedRun run;
    const RunEnrolment enrolment(control);
    if (!enrolment.enrolled() || control.endNow) {
        run.endedAtQuit = true;
        run.startError = QStringLiteral("not started: the program is ending");
        return run;
    }
    // On the heap: a process that survives even the hard signal (stuck in the kernel) is left
    // behind rather than waited for by the object's destructor.
    auto process = std::make_unique<QProcess>();
    process->setProgram(task.program);
    process->setArguments(task.arguments);
    if (!task.workingDirectory.isEmpty())
        process->setWorkingDirectory(task.workingDirectory);
    std::atomic<pid_t> *const slot = reserveGroupSlot();
    const auto unlist = qScopeGuard([slot] {
        if (slot)
            slot->store(0);
    });
    process->setChildProcessModifier([slot] { becomeListedGroup(slot); });
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        run.startError = process->errorString();
        return run;
    }
    run.started = true;
    const auto group = pid_t(process->processId());
    if (slot)
        slot->store(group);
    auto drain = [&] { take(process->readAllStandardError(), process->readAllStandardOutput()); };
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired() && !control.endNow) {
        if (process->waitForReadyRead(sliceMs(deadline)))
            drain();
        else if (process->state() != QProcess::NotRunning)
            process->waitForFinished(sliceMs(deadline)); // its output may have closed: wait for its end
    }
    if (process->state() != QProcess::NotRunning) {
        run.endedAtQuit = control.endNow;
        run.timedOut = !run.endedAtQuit;
        if (!endProcessGroup(*process, group)) {
            tessivConsoleLine(Q_FUNC_INFO, __LINE__,
                              QStringLiteral("%1 did not end when killed; left behind").arg(task.program));
            (void)process.release();
        }
        return run;
    }
    drain();
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return run;
}

// Calls `work` to its end. On the application's main thread the work runs on a thread of its own
// while this thread turns its event loop (waitTurningEvents), so the windows keep painting and the
// program keeps answering the system while a runs, and a close of the window ends the tool.
void runTurningEvents(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    const std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    CustomUtil::waitTurningEvents(thread.get());
}

void callTimeoutHandler(ProcessRunner::TimeoutHandler handler)
{
    if (handler)
        CustomUtil::runOnMainThread(std::move(handler));
}

QString decodeWhole(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString("");
    return text;
}

// A collected run: what the tool wrote, whole, and how it ended.
struct CollectedRun
{
    BoundedRun run;
    QByteArray output;
    QByteArray errorOutput;
};

CollectedRun collectBounded(const ShellTask &task, const QDeadlineTimer &deadline, RunControl &control)
{
    CollectedRun collected;
    collected.run = runBounded(task, deadline, control, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
        collected.errorOutput += errorBytes;
        collected.output += outputBytes;
    });
    return collected;
}

CommandResult commandResult(const CollectedRun &collected, ProcessRunner::TimeoutHandler timeoutHandler)
{
    const BoundedRun &run = collected.run;
    CommandResult result;
    result.started = run.started;
    result.endedAtQuit = run.endedAtQuit;
    if (run.timedOut) {
        // A tool that did not answer in time gave no answer: nothing of what it wrote is kept.
        result.timedOut = true;
        callTimeoutHandler(std::move(timeoutHandler));
        return result;
    }
    if (run.endedAtQuit)
        return result;
    if (!run.started) {
        result.errorOutput = run.startError;
        return result;
    }
    result.exitCode = run.exitCode;
    result.output = decodeWhole(collected.output);
    result.errorOutput = decodeWhole(collected.errorOutput);
    return result;
}

} // namespace

// An early run: its own thread, and its result once that thread has ended.
struct EarlyToolRuns::Run
{
    ShellTask task;
    RunControl control;
    std::unique_ptr<QThread> thread;
    CollectedRun collected;
};

namespace {
// The early runs not yet taken.
QMutex g_earlyLock;
QList<std::weak_ptr<EarlyToolRuns::Run>> g_earlyRuns;

std::shared_ptr<EarlyToolRuns::Run> takeEarlyRun(const ShellTask &task)
{
    QMutexLocker lock(&g_earlyLock);
    for (qsizetype i = 0; i < g_earlyRuns.size(); ++i) {
        std::shared_ptr<EarlyToolRuns::Run> run = g_earlyRuns.at(i).lock();
        if (run && run->task == task) {
            g_earlyRuns.removeAt(i);
            return run;
        }
    }
    return nullptr;
}
} // namespace

void EarlyToolRuns::start(const ShellTask &task, double timeout)
{
    auto run = std::make_shared<Run>();
    run->task = task;
    const QDeadlineTimer deadline = deadlineFor(timeout);
    Run *raw = run.get();
    run->thread.reset(QThread::create(
        [raw, deadline] { raw->collected = collectBounded(raw->task, deadline, raw->control); }));
    run->thread->start();
    m_runs.append(run);
    QMutexLocker lock(&g_earlyLock);
    g_earlyRuns.append(run);
}

EarlyToolRuns::~EarlyToolRuns()
{
    {
        QMutexLocker lock(&g_earlyLock);
        g_earlyRuns.removeIf([](const std::weak_ptr<Run> &run) { return run.expired(); });
        for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
            g_earlyRuns.removeIf([&run](const std::weak_ptr<Run> &early) { return early.lock() == run; });
    }
    // The runs nobody took: their tools are ended, all at once, then waited for.
    for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
        run->control.endNow = true;
    for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
        run->thread->wait();
}

// A run in the background: its thread holds this until the run has ended.
struct ProcessRunner::BackgroundRun::State
{
    ShellTask task;
    QDeadlineTimer deadline;
    RunControl control;
    std::atomic<bool> cancelled{false};
    Finished finished;
};

std::shared_ptr<ProcessRunner::BackgroundRun> ProcessRunner::BackgroundRun::start(const ShellTask &task,
                                                                                   double timeout, Finished finished)
{
    auto state = std::make_shared<State>();
    state->task = task;
    state->deadline = deadlineFor(timeout);
    state->finished = std::move(finished);
    std::thread([state] {
        const CommandResult result = commandResult(collectBounded(state->task, state->deadline, state->control), {});
        // Once the program is ending nobody waits for the result, and the application object may
        // be on its way out.
        if (ProcessRunner::isEnding())
            return;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [state, result] {
                    if (!state->cancelled && state->finished)
                        state->finished(result);
                },
                Qt::QueuedConnection);
        }
    }).detach();
    return std::make_shared<BackgroundRun>(state);
}

void ProcessRunner::BackgroundRun::cancel()
{
    m_state->cancelled = true;
    m_state->control.endNow = true;
}

void ProcessRunner::setTimeLimitCapForTesting(double seconds)
{
    g_timeLimitCap = seconds;
}

void ProcessRunner::endAll()
{
    QMutexLocker lock(&g_runsLock);
    g_ending = true;
    for (RunControl *run : std::as_const(g_runs)) {
        if (!run->whileEnding)
            run->endNow = true;
    }
}

bool ProcessRunner::isEnding()
{
    QMutexLocker lock(&g_runsLock);
    return g_ending;
}

void ProcessRunner::resetEndingForTesting()
{
    QMutexLocker lock(&g_runsLock);
    g_ending = false;
    g_groupList->closed = false;
}

void ProcessRunner::waitUntilAllEnded(int timeoutMs)
{
    {
        const QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&g_runsLock);
        while (!g_runs.isEmpty() && !deadline.hasExpired())
            g_runsEnded.wait(&g_runsLock, deadline);
    }
    killAllGroupsNow();
}

void ProcessRunner::killAllGroupsNow()
{
    const int savedErrno = errno;
    g_groupList->closed.store(true);
    for (const std::atomic<pid_t> &slot : g_groupList->ids) {
        const pid_t group = slot.load();
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
    errno = savedErrno;
}

int ProcessRunner::stream(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler,
                          const OutputObserver &standardOutputObserver, const OutputObserver &errorOutputObserver)
{
    const QDeadlineTimer deadline = deadlineFor(timeout);
    QStringDecoder outDecoder(QStringDecoder::Utf8);
    QStringDecoder errDecoder(QStringDecoder::Utf8);
    auto pass = [](QStringDecoder &decoder, const QByteArray &bytes, const OutputObserver &observer) {
        if (bytes.isEmpty())
            return;
        const QString text = decoder.decode(bytes);
        if (!text.isEmpty() && observer)
            observer(text);
    };
    BoundedRun run;
    RunControl control;
    runTurningEvents([&] {
        run = runBounded(task, deadline, control, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
            pass(errDecoder, errorBytes, errorOutputObserver);
            pass(outDecoder, outputBytes, standardOutputObserver);
        });
    });
    if (run.timedOut)
        callTimeoutHandler(std::move(timeoutHandler));
    return run.timedOut || run.endedAtQuit ? -1 : run.exitCode;
}

CommandResult ProcessRunner::collect(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler)
{
    if (const std::shared_ptr<EarlyToolRuns::Run> early = takeEarlyRun(task)) {
        // Started ahead by the caller's sequence: wait for it as for a run of our own.
        CustomUtil::waitTurningEvents(early->thread.get());
        return commandResult(early->collected, std::move(timeoutHandler));
    }
    const QDeadlineTimer deadline = deadlineFor(timeout);
    CollectedRun collected;
    RunControl control;
    runTurningEvents([&] { collected = collectBounded(task, deadline, control); });
    return commandResult(collected, std::move(timeoutHandler));
}

CommandResult ProcessRunner::collectWhileEnding(const ShellTask &task, double timeout)
{
    RunControl control;
    control.whileEnding = true;
    return commandResult(collectBounded(task, deadlineFor(timeout), control), {});
}
