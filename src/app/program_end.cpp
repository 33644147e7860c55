#include "app/program_end.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// ---- The end state ----

std::atomic<bool> g_begun{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// ---- The list ----

// Fixed entries of atomic ids, so that a signal handler, a child before its program and the
// watcher read them without a lock: 0 is a free entry, kReserved one held for a program about to
// start, any other value what kill(2) takes for it (minus a group's id, or a process's id). An
// entry is freed as soon as its run is over; only in the moments between the end of its last
// member and that could its id (handed out again only after the system's whole range of ids)
// name another group or process.
constexpr int kEntries = 256;
constexpr pid_t kReserved = std::numeric_limits<pid_t>::min();
static_assert(ProgramEnd::Entry::is_always_lock_free, "read from a signal handler and across processes");

struct List
{
    ProgramEnd::Entry entries[kEntries] = {};
    // Set by killAllNow before it reads the entries: a child that lists itself too late to be
    // read ends itself instead of running its program. Both sides write, then read, in the one
    // order of sequentially consistent operations, so one of them always sees the other.
    std::atomic<bool> closed{false};
};

List *makeList()
{
    void *memory = ::mmap(nullptr, sizeof(List), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED)
        return new (memory) List;
    // Without shared memory the programs are listed by this process alone, once started.
    static List unshared;
    return &unshared;
}

// Made before main() runs, so that neither a signal handler nor a child ever makes it, and the
// watcher, started first in main(), shares it.
List *const g_list = makeList();

// Whether an entry's value names something to kill: kill(2) given 0, -1 or 1 would reach the
// caller's group, every process it may signal, or init; no listed program has such an id.
bool isTarget(pid_t value)
{
    return value != kReserved && value != 0 && value != 1 && value != -1;
}

// ---- The watcher ----

// The write end of the watcher's pipe: held, never written, for the program's whole life.
int g_watcherPipe = -1;

void closeEveryDescriptorFrom(int lowest)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(lowest), ~0U, 0) == 0)
        return;
#endif
    const long highest = ::sysconf(_SC_OPEN_MAX);
    for (long fd = lowest; fd < (highest > 0 && highest < 65536 ? highest : 65536); ++fd)
        ::close(int(fd));
}

// The watcher itself, in the forked child: only async-signal-safe calls. It waits for the end of
// the pipe, which comes when the last holder of its write end (the program) is gone, then kills
// everything listed and ends.
[[noreturn]] void watch(int readEnd, int writeEnd)
{
    ::close(writeEnd);
    // Out of the terminal's session and the program's group, so that neither a closed terminal
    // nor a signal to the program's group ends it; and deaf to every signal it can ignore.
    ::setsid();
    ::prctl(PR_SET_NAME, "tessiv-watcher", 0, 0, 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            ::sigaction(signalNumber, &ignore, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Holds nothing of the program's: no folder busy, and no descriptor (a pipe someone reads to
    // its end, a terminal) but its own pipe.
    [[maybe_unused]] const int root = ::chdir("/");
    if (readEnd != STDIN_FILENO) {
        ::dup2(readEnd, STDIN_FILENO);
        ::close(readEnd);
    }
    closeEveryDescriptorFrom(STDIN_FILENO + 1);
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    ProgramEnd::killAllNow();
    ::_exit(0);
}

// ---- The bounds of an end asked for and of a crash ----

// The pipe that arms the bound: boundEnd writes an int, the status to end with, boundCrash the
// fault's number above kCrashMessage (kUnarmed unarms), and the bound's thread reads it. Both ends
// are close-on-exec, the writing end non-blocking so a signal handler never waits on it.
int g_boundPipe[2] = {-1, -1};
constexpr int kUnarmed = -1;
constexpr int kCrashMessage = 1 << 16;

long long monotonicMs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Ends the program as the fault `signalNumber` ends it: its default action (the end the crash path
// itself takes once its report is sent), taken on this thread, which blocks the faults until now;
// the status of a shell's should the signal not end it.
[[noreturn]] void endBySignal(int signalNumber)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t fault;
    sigemptyset(&fault);
    sigaddset(&fault, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &fault, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

// The bound's thread. A thread of its own, started before the end can be asked for, because the
// end's steps on the main thread (and a crash's on the thread it came to) are what may wait: it
// calls nothing but poll, read, the clock, kill, sigaction, pthread_sigmask, raise and _exit, so no
// lock, allocation or event loop a stuck step holds can hold it. (A POSIX timer would not do: one
// that starts a thread when it expires needs pthread_create then, which allocates and takes the C
// library's locks; one that raises a signal needs a thread that takes it, which is this one.) It
// takes the signals the termination handler takes (the only ones it does not block), so that a
// second one is taken at once even when every other thread masks them.
void *keepBound(void *)
{
    int armed = kUnarmed;
    long long deadlineMs = 0;
    for (;;) {
        int waitMs = -1;
        if (armed != kUnarmed) {
            const long long leftMs = deadlineMs - monotonicMs();
            if (leftMs <= 0) {
                ProgramEnd::killAllNow();
                if (armed > kCrashMessage)
                    endBySignal(armed - kCrashMessage);
                ::_exit(armed);
            }
            waitMs = int(std::min<long long>(leftMs, std::numeric_limits<int>::max()));
        }
        struct pollfd pipe = {g_boundPipe[0], POLLIN, 0};
        if (::poll(&pipe, 1, waitMs) <= 0)
            continue; // the bound passed (checked above), or a signal taken here
        int message = kUnarmed;
        while (::read(g_boundPipe[0], &message, sizeof message) == ssize_t(sizeof message)) {
            // The first arming counts, but that a crash's takes over from an end's: a crash during
            // an end ends the program by its fault, as its own path would, once its report has had
            // its time; an end asked for during a crash changes nothing.
            const bool crashDuringEnd = message > kCrashMessage && armed != kUnarmed && armed < kCrashMessage;
            if (message == kUnarmed) {
                armed = kUnarmed;
            } else if (armed == kUnarmed || crashDuringEnd) {
                armed = message;
                deadlineMs = monotonicMs()
                    + (message > kCrashMessage ? ProgramEnd::kCrashBoundMs : ProgramEnd::kEndBoundMs);
            }
        }
    }
}

void sendToBound(int message)
{
    if (g_boundPipe[1] < 0)
        return;
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_boundPipe[1], &message, sizeof message);
    errno = savedErrno;
}

// ---- The last steps ----

std::function<void()> g_lastSteps; // main thread
bool g_lastStepsRun = false;       // main thread

// Made on the main thread by runLastStepsOnExit; its end comes first when exit() is called there.
struct ExitSentinel
{
    ~ExitSentinel()
    {
        ProgramEnd::runLastSteps();
        ProgramEnd::killAllNow();
    }
};

} // namespace

namespace ProgramEnd {

void begin()
{
    g_begun.store(true);
}

bool isEnding()
{
    // The application object going without a call of begin (its last window closed, the end of
    // main) is an end too: its children (an opener still running among them) finish then. The
    // flag Qt keeps for that stays set once the object is gone.
    return g_begun.load() || QCoreApplication::closingDown();
}

Entry *reserveEntry()
{
    for (Entry &entry : g_list->entries) {
        pid_t free = 0;
        if (entry.compare_exchange_strong(free, kReserved))
            return &entry;
    }
    std::fputs("Tessiv: no free entry in the list of started programs\n", stderr);
    return nullptr;
}

void listOwnGroup(Entry *entry)
{
    ::setpgid(0, 0);
    if (!entry)
        return;
    entry->store(-::getpid());
    if (g_list->closed.load())
        ::_exit(127);
}

void listOwnProcess(Entry *entry)
{
    if (!entry)
        return;
    entry->store(::getpid());
    if (g_list->closed.load())
        ::_exit(127);
}

void noteGroup(Entry *entry, pid_t group)
{
    if (entry && group > 1)
        entry->store(-group);
}

void noteProcess(Entry *entry, pid_t process)
{
    if (entry && process > 1)
        entry->store(process);
}

void release(Entry *entry)
{
    if (entry)
        entry->store(0);
}

void killAllNow()
{
    const int savedErrno = errno;
    g_list->closed.store(true);
    for (const Entry &entry : g_list->entries) {
        const pid_t target = entry.load();
        if (isTarget(target))
            ::kill(target, SIGKILL);
    }
    errno = savedErrno;
}

bool startWatcher()
{
    if (g_watcherPipe >= 0)
        return true;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t watcher = ::fork();
    if (watcher < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (watcher == 0)
        watch(ends[0], ends[1]);
    ::close(ends[0]);
    g_watcherPipe = ends[1];
    return true;
}

bool startEndBound()
{
    if (g_boundPipe[0] >= 0)
        return true;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The thread takes the signals the termination handler takes, and no other: not those the
    // program's other threads may be waiting for, nor a fault sent from outside, whose crash
    // report would hold the thread up.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (!endsByDefault(signalNumber) || isFault(signalNumber))
            sigaddset(&blocked, signalNumber);
    }
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setsigmask_np(&attributes, &blocked);
    g_boundPipe[0] = ends[0];
    g_boundPipe[1] = ends[1];
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, keepBound, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) {
        g_boundPipe[0] = g_boundPipe[1] = -1;
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::pthread_setname_np(thread, "tessiv-bound"); // the system keeps 15 characters
    return true;
}

void boundEnd(int status)
{
    if (status >= 1 && status <= 255)
        sendToBound(status);
}

void boundCrash(int signalNumber)
{
    if (signalNumber >= 1 && signalNumber < NSIG)
        sendToBound(kCrashMessage + signalNumber);
}

void setLastSteps(std::function<void()> steps)
{
    g_lastSteps = std::move(steps);
    g_lastStepsRun = false;
}

void runLastSteps()
{
    if (g_lastStepsRun)
        return;
    g_lastStepsRun = true;
    if (g_lastSteps)
        g_lastSteps();
}

void runLastStepsOnExit()
{
    static thread_local ExitSentinel sentinel;
    (void)sentinel;
}

bool endsByDefault(int signalNumber)
{
    switch (signalNumber) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
        return false;
    default:
        return signalNumber >= 1 && signalNumber < NSIG;
    }
}

bool isFault(int signalNumber)
{
    switch (signalNumber) {
    case SIGABRT:
    case SIGSEGV:
    case SIGILL:
    case SIGFPE:
    case SIGBUS:
    case SIGSYS:
    case SIGTRAP:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
        return true;
    default:
        return false;
    }
}

int highestClassicSignal()
{
    // Linux numbers its classic signals 1 to 31; the real-time ones follow.
    return 31;
}

int lowestRealTimeSignal()
{
    return SIGRTMIN;
}

int highestRealTimeSignal()
{
    return SIGRTMAX;
}

void resetForTesting()
{
    g_begun.store(false);
    g_list->closed.store(false);
    g_lastStepsRun = false;
    sendToBound(kUnarmed);
}

} // namespace ProgramEnd
