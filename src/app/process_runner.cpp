#include "app/process_runner.h"

#include "app/custom_util.h"
#include "app/program_end.h"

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
#include <thread>

#include <sys/types.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

// Enrols a run for its lifetime; refused (false) once the program is ending. The end's state is
// set before endAll takes the lock, and read here under it: a run enrolled before endAll looks at
// the runs is ended by it, and one that comes after sees the end.
class RunEnrolment
{
public:
    explicit RunEnrolment(RunControl &control) : m_control(control)
    {
        QMutexLocker lock(&g_runsLock);
        m_enrolled = !ProgramEnd::isEnding() || control.whileEnding;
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

// In the child, between its start and its program: only async-signal-safe calls. The child leads
// a process group of its own (the shell and the program under it, and whatever they start), so
// that its end reaches all of it, and lists that group in its run's entry of the program's list.
void becomeListedGroup(ProgramEnd::Entry *entry)
{
    ProgramEnd::listOwnGroup(entry);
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
// after the grace SIGKILL; the same when the tool itself (the group's leader) has already ended
// and only what it started is left. Returns once the tool itself is gone; false when even the hard
// signal did not end it (a process stuck in the kernel).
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
    ProgramEnd::Entry *const entry = ProgramEnd::reserveEntry();
    const auto unlist = qScopeGuard([entry] { ProgramEnd::release(entry); });
    process->setChildProcessModifier([entry] { becomeListedGroup(entry); });
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        run.startError = process->errorString();
        return run;
    }
    run.started = true;
    const auto group = pid_t(process->processId());
    ProgramEnd::noteGroup(entry, group);
    auto drain = [&] { take(process->readAllStandardError(), process->readAllStandardOutput()); };
    // waitForReadyRead() wakes for the standard output alone (the error output is only buffered
    // meanwhile), so both are handed on after every slice, whichever of them was written.
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired() && !control.endNow) {
        if (!process->waitForReadyRead(sliceMs(deadline)) && process->state() != QProcess::NotRunning)
            process->waitForFinished(sliceMs(deadline)); // its output may have closed: wait for its end
        drain();
    }
    if (process->state() != QProcess::NotRunning) {
        run.endedAtQuit = control.endNow;
        run.timedOut = !run.endedAtQuit;
        if (!endProcessGroup(*process, group)) {
            tessivConsoleLine(Q_FUNC_INFO, __LINE__,
                              QStringLiteral("%1 did not end when killed; left behind").arg(task.program));
#if defined(__SANITIZE_ADDRESS__)
            // Left behind on purpose: the leak check at exit is not to count it.
            __lsan_ignore_object(process.get());
#endif
            (void)process.release();
        }
        return run;
    }
    drain();
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    // The tool has ended, but not necessarily its group: a leader ended first (a signal to it from
    // outside, a service manager's stop that reaches every process at once, the out-of-memory
    // killer) leaves what it started running. The run ends with its whole group all the same.
    if (groupAlive(group))
        endProcessGroup(*process, group);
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
        if (ProgramEnd::isEnding())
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
    ProgramEnd::begin();
    QMutexLocker lock(&g_runsLock);
    for (RunControl *run : std::as_const(g_runs)) {
        if (!run->whileEnding)
            run->endNow = true;
    }
}

void ProcessRunner::waitUntilAllEnded(int timeoutMs)
{
    {
        const QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&g_runsLock);
        while (!g_runs.isEmpty() && !deadline.hasExpired())
            g_runsEnded.wait(&g_runsLock, deadline);
    }
    ProgramEnd::killAllNow();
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
