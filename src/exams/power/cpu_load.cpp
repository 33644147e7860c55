/*
 * Starts and ends the `yes` processes that load the processor, with one shared instance holding
 * every QProcess it started in a list guarded by a mutex. Each start and each stop runs on the
 * application's main thread through onMain, so a caller on a worker blocks until the main thread
 * has done the work, and starts and stops are ordered one after another. startLoad repeats
 * CpuStressTest, and killAll empties the list and kills each process. processIds and runningCount
 * only read the list under the lock.
 */
#include "exams/power/cpu_load.h"
#include "exams/power/chip_family.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Without an application object there is no main thread to hand work to, so the calling thread
// counts as main and the work runs in place.
bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

template<typename Fn>
auto onMain(Fn fn) -> decltype(fn())
{
    if (onMainThread())
        return fn();
    // The result is default-constructed here and written by the lambda on the main thread. The
    // blocking connection makes this thread wait for that write, so capturing by reference is
    // ordered; the onMainThread check keeps the main thread from blocking on itself.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { result = fn(); },
                              Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

// The shared instance may first be built on a worker thread, so it is moved to the application's
// thread, where its processes are created and ended.
CpuLoad::CpuLoad()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

CpuLoad &CpuLoad::shared()
{
    static CpuLoad instance;
    return instance;
}

// Example: the fan screen with a processor that chipFamilyOf places in a family gives 0; the fan
// screen with any other Apple processor gives 8; every other case gives 4.
int CpuLoad::processCount(Screen screen, const QString &processorName, const QString &modelID)
{
    if (screen != Screen::Fan)
        return 4;
    if (chipFamilyOf(processorName, modelID) != ChipFamily::None)
        return 0;
    return isAppleProcessor(processorName) ? 8 : 4;
}

int CpuLoad::startLoad(int count)
{
    int started = 0;
    // Only starts that returned a nonzero process id are counted; a count of 0 or less starts
    // nothing and returns 0.
    for (int i = 0; i < count; ++i)
        started += CpuStressTest() > 0 ? 1 : 0;
    return started;
}

qint64 CpuLoad::CpuStressTest()
{
    return onMain([this] { return startOnMainThread(); });
}

qint64 CpuLoad::startOnMainThread()
{
    // Created without a parent: the list owns it from here until stopOnMainThread deletes it.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // Forked from the main thread, so the death signal follows the program, not a worker thread.
    // A program that died between the fork and this call would leave the child behind: the
    // child then ends itself.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    process->start(QStringLiteral("yes"), {});
    // A process that has not started within 5 s is deleted here and never enters the list, so
    // killAll never sees it.
    if (!process->waitForStarted(5000)) {
        delete process;
        return 0;
    }
    QMutexLocker lock(&m_lock);
    m_processes.append(process);
    return process->processId();
}

void CpuLoad::killAll()
{
    onMain([this] {
        stopOnMainThread();
        return 0;
    });
}

void CpuLoad::stopOnMainThread()
{
    QList<QProcess *> processes;
    {
        QMutexLocker lock(&m_lock);
        // Swapping under the lock empties the shared list at once, so the blocking kills and waits
        // below run without holding the mutex.
        processes.swap(m_processes);
    }
    for (QProcess *process : processes) {
        process->kill();
        // Each wait lasts at most 2 s, so ending n processes takes at most about 2n seconds.
        process->waitForFinished(2000);
        delete process;
    }
}

QList<qint64> CpuLoad::processIds() const
{
    QMutexLocker lock(&m_lock);
    QList<qint64> ids;
    for (QProcess *p : m_processes)
        ids.append(p->processId());
    return ids;
}

int CpuLoad::runningCount() const
{
    QMutexLocker lock(&m_lock);
    int count = 0;
    for (QProcess *p : m_processes)
        count += p->state() == QProcess::Running ? 1 : 0;
    return count;
}
