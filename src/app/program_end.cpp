#include "app/program_end.h"

#include "app/started_list.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using ProgramEnd::monotonicMs;

// ---- The end state ----

std::atomic<bool> g_begun{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// ---- The list ----

// The list (app/started_list.h), in a memory file the watcher maps too. An entry is freed as soon
// as nothing of what it lists is left: a process once it is reaped, a group once its last member
// is gone (an id is handed out again only after the system's whole range of ids, so only in the
// moments between that and the entry's release could it name another group or process).
int g_listDescriptor = -1;
StartedList::List *makeList()
{
    return StartedList::make(&g_listDescriptor);
}

// Made before main() runs, so that neither a signal handler nor a child ever makes it, and the
// watcher, started first in main(), shares it.
StartedList::List *const g_list = makeList();
constexpr int kEntries = StartedList::kEntries;

// The entries whose run is over while something of their group is left (a member stuck in the
// kernel, or gone but not yet reaped by its new parent): still listed, so that every end kills
// them, and freed once the group is empty. Read by this process alone.
std::atomic<bool> g_lingering[kEntries] = {};
std::atomic<int> g_lingeringCount{0};
// How often the bound's thread looks whether a lingering group is gone.
constexpr int kLingerCheckMs = 20;

// Whether anything is left of the group `target` (minus its id) names: a member, even one ended
// but not yet reaped, which keeps the group's id from being handed out again. Async-signal-safe.
bool groupHasMembers(pid_t target)
{
    const int savedErrno = errno;
    const bool members = ::kill(target, 0) == 0 || errno == EPERM;
    errno = savedErrno;
    return members;
}

// Frees every lingering entry whose group is gone. Any thread; async-signal-safe.
void sweepLingering()
{
    if (g_lingeringCount.load() == 0)
        return;
    for (int i = 0; i < kEntries; ++i) {
        if (!g_lingering[i].load() || groupHasMembers(g_list->entries[i].load()))
            continue;
        bool lingering = true;
        if (g_lingering[i].compare_exchange_strong(lingering, false)) {
            g_list->entries[i].store(0);
            g_lingeringCount.fetch_sub(1);
        }
    }
}

// ---- The watcher ----

// The watcher's pipe: the read end kept (close-on-exec) for a watcher started again, the write end
// held, never written, for the program's whole life.
int g_watcherPipe[2] = {-1, -1};
// The watcher's id (0: none), the program's child; written by startWatcher before any thread and
// then by the bound's thread alone.
std::atomic<pid_t> g_watcher{0};
// The watcher as a program started on its own (tessiv-watcher, or the program's own executable
// started again under the watcher's name): where its executable is, and what its start takes, made
// once so that a start from the bound's thread allocates nothing.
bool g_watcherIsProgram = false;
char g_watcherPath[PATH_MAX] = {};
char *g_watcherArguments[] = {const_cast<char *>(StartedList::kWatcherName), nullptr};
char **g_watcherEnvironment = nullptr;
posix_spawn_file_actions_t g_watcherActions;
posix_spawnattr_t g_watcherAttributes;
// Tests: the watcher program to start instead of the one beside the program (set: the path, empty
// for none).
bool g_watcherProgramSetForTesting = false;
char g_watcherProgramForTesting[PATH_MAX] = {};
// A watcher that a signal ends within kQuickDeathMs of its start died as soon as it started (a
// watcher program that crashes): after kMostQuickDeaths such ends in a row it is not started again,
// where starting it again would only repeat the crash for the program's whole life. Written by
// startWatcher before any thread, then by the bound's thread alone.
constexpr long long kQuickDeathMs = 1000;
constexpr int kMostQuickDeaths = 3;
long long g_watcherStartedMs = 0;
int g_quickDeaths = 0;

bool executable(const char *path)
{
    return path[0] != '\0' && ::access(path, X_OK) == 0;
}

// The program's own executable, as the system names it (empty when it does not say).
void ownExecutable(char (&path)[PATH_MAX])
{
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
}

// The watcher program: beside the program (where it ships), else where the build made it.
bool findWatcherProgram()
{
    if (g_watcherProgramSetForTesting) {
        std::snprintf(g_watcherPath, sizeof g_watcherPath, "%s", g_watcherProgramForTesting);
        return executable(g_watcherPath);
    }
    char self[PATH_MAX] = {};
    ownExecutable(self);
    if (char *slash = std::strrchr(self, '/')) {
        *(slash + 1) = '\0';
        std::snprintf(g_watcherPath, sizeof g_watcherPath, "%s%s", self, StartedList::kWatcherName);
        if (executable(g_watcherPath))
            return true;
    }
#ifdef TESSIV_WATCHER_PROGRAM
    std::snprintf(g_watcherPath, sizeof g_watcherPath, "%s", TESSIV_WATCHER_PROGRAM);
    if (executable(g_watcherPath))
        return true;
#endif
    g_watcherPath[0] = '\0';
    return false;
}

// Without the watcher program, the program's own executable is started as its watcher: under the
// watcher's name, which the executable takes for a start as the watcher before anything of the
// program runs (actAsWatcherWhenStartedAsIt, below).
bool findOwnExecutable()
{
    ownExecutable(g_watcherPath);
    return executable(g_watcherPath);
}

// A process of an executable that links the program's end (the program, its test programs) started
// under the watcher's name alone, as startWatcher starts the program's own executable, is the
// watcher: it becomes it here, before the executable's static objects are made (the list among
// them, which would be a new one) and before main(), and never returns to the program. The name
// must be the whole first word with nothing after it: a program started by a path or by its own
// name never has it; one linked as tessiv-watcher and run by that name acts as the watcher program
// does, refusing a descriptor 3 that is not a list. The C library gives the executable's
// constructors main()'s arguments.
__attribute__((constructor(101))) void actAsWatcherWhenStartedAsIt(int argc, char **argv, char **)
{
    if (argc == 1 && argv && argv[0] && std::strcmp(argv[0], StartedList::kWatcherName) == 0)
        StartedList::runAsWatcher();
}

// What a start of the watcher as a program takes: the pipe's read end as its standard input, the
// list as its descriptor 3, a session of its own (out of the reach of the terminal's signals and of
// those to the program's group), no signal blocked, and the environment the program started with.
bool prepareWatcherProgram()
{
    if (::posix_spawn_file_actions_init(&g_watcherActions) != 0)
        return false;
    if (::posix_spawn_file_actions_adddup2(&g_watcherActions, g_watcherPipe[0], STDIN_FILENO) != 0
        || ::posix_spawn_file_actions_adddup2(&g_watcherActions, g_listDescriptor, StartedList::kWatcherListDescriptor)
               != 0
        || ::posix_spawnattr_init(&g_watcherAttributes) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    if (::posix_spawnattr_setflags(&g_watcherAttributes, flags) != 0
        || ::posix_spawnattr_setsigmask(&g_watcherAttributes, &none) != 0)
        return false;
    size_t count = 0;
    while (environ && environ[count])
        ++count;
    g_watcherEnvironment = new char *[count + 1];
    for (size_t i = 0; i < count; ++i)
        g_watcherEnvironment[i] = ::strdup(environ[i]);
    g_watcherEnvironment[count] = nullptr;
    return true;
}

// The watcher's name from its first instant. The kernel names a process after the last part of the
// path it runs: the program's own executable, started as its watcher, would bear the program's name
// until its constructor names it the watcher, once every shared library is loaded: a moment, long
// on a busy machine, in which a kill of the program's name takes the watcher too. So it is started
// through a symbolic link named tessiv-watcher, in a folder of the program's own (mode 0700, in the
// temporary folder) made for each start and removed as soon as the watcher runs the executable
// (posix_spawn returns only then; the kernel has opened the executable itself, as it does not for
// a script, whose interpreter opens it later by its path). Chosen by prepareWatcherLink before any
// thread; from then on only mkdir, symlink, unlink and rmdir, so that the bound's thread may start
// the watcher again whatever another thread holds. Both empty: no link (the watcher program bears
// its name itself), or no folder could be had.
char g_watcherLinkFolder[PATH_MAX] = {};
char g_watcherLink[PATH_MAX] = {};

// Picks the link's folder for g_watcherPath: a name free in the temporary folder ($TMPDIR, made
// absolute, else /tmp), which each start makes anew. Says so on the console when none can be had.
void prepareWatcherLink()
{
    g_watcherLinkFolder[0] = g_watcherLink[0] = '\0';
    const char *slash = std::strrchr(g_watcherPath, '/');
    if (std::strcmp(slash ? slash + 1 : g_watcherPath, StartedList::kWatcherName) == 0)
        return;
    char here[PATH_MAX] = {};
    const char *temporary = std::getenv("TMPDIR");
    const char *const bases[] = {temporary && *temporary ? temporary : nullptr, "/tmp"};
    for (const char *base : bases) {
        if (!base || (base[0] != '/' && !::getcwd(here, sizeof here)))
            continue;
        const int folder = std::snprintf(g_watcherLinkFolder, sizeof g_watcherLinkFolder, "%s%s%s/tessiv-watcher.XXXXXX",
                                         base[0] == '/' ? "" : here, base[0] == '/' ? "" : "/", base);
        const int link = folder < 0 ? -1
                                    : std::snprintf(g_watcherLink, sizeof g_watcherLink, "%s/%s", g_watcherLinkFolder,
                                                    StartedList::kWatcherName);
        // The name is taken here and given back: each start makes the folder again.
        if (link > 0 && size_t(link) < sizeof g_watcherLink && ::mkdtemp(g_watcherLinkFolder)
            && ::rmdir(g_watcherLinkFolder) == 0) {
            std::snprintf(g_watcherLink, sizeof g_watcherLink, "%s/%s", g_watcherLinkFolder, StartedList::kWatcherName);
            return;
        }
    }
    g_watcherLinkFolder[0] = g_watcherLink[0] = '\0';
    std::fputs("Tessiv: no folder for the watcher's start under its name could be made; the watcher bears its "
               "executable's name until it starts\n",
               stderr);
}

// Starts the watcher as a program (g_watcherPath); its id, or -1. Through the link when it can be
// made (a folder of that name already there is not ours: the executable's own path then). Allocates
// nothing and takes no lock (glibc's posix_spawn starts the child sharing this memory and runs no
// fork handlers), so the bound's thread may call it whatever another thread holds.
pid_t spawnWatcherProgram()
{
    const auto spawn = [](const char *path) {
        pid_t watcher = -1;
        return ::posix_spawn(&watcher, path, &g_watcherActions, &g_watcherAttributes, g_watcherArguments,
                             g_watcherEnvironment)
                       == 0
                   ? watcher
                   : pid_t(-1);
    };
    pid_t watcher = -1;
    if (g_watcherLink[0] != '\0' && ::mkdir(g_watcherLinkFolder, 0700) == 0) {
        if (::symlink(g_watcherPath, g_watcherLink) == 0) {
            watcher = spawn(g_watcherLink);
            ::unlink(g_watcherLink);
        }
        ::rmdir(g_watcherLinkFolder);
    }
    return watcher > 0 ? watcher : spawn(g_watcherPath);
}

// Where the program's command line lies in its memory, as the system shows it (/proc/self/stat's
// arg_start and arg_end); {nullptr, nullptr} when it does not say.
struct CommandLineArea
{
    char *start = nullptr;
    char *end = nullptr;
};

CommandLineArea commandLineArea()
{
    CommandLineArea area;
    FILE *file = std::fopen("/proc/self/stat", "re");
    if (!file)
        return area;
    char text[4096] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The fields after the name's closing parenthesis, the state first (the third field).
    const char *field = std::strrchr(text, ')');
    unsigned long long values[2] = {};
    for (int number = 2; field && number < 49; ++number) {
        field = std::strchr(field + 1, ' ');
        if (field && number >= 47)
            values[number - 47] = std::strtoull(field + 1, nullptr, 10);
    }
    if (field && values[0] != 0 && values[1] > values[0]) {
        area.start = reinterpret_cast<char *>(values[0]);
        area.end = reinterpret_cast<char *>(values[1]);
    }
    return area;
}

// The watcher forked, when the list has no memory file (only a fork shares anonymous memory) or no
// watcher could be started as a program: only async-signal-safe calls in the child. Its name (comm)
// is tessiv-watcher, which killall and pkill -x compare with the name they are given. pidof
// compares the first word of the command line and its last path component, and reads the name
// only when that word is empty. So the watcher's command line, in its own copy of the program's
// memory, is tessiv-watcher where that fits whole in the program's; otherwise every byte of it is
// cleared, since any cut of the name could be the program's own (a program started as `tessiv`
// has room for "tessiv" alone). Its executable stays the program's, so pidof and killall given
// the program's path take it too.
pid_t forkWatcher()
{
    const CommandLineArea area = commandLineArea();
    const pid_t watcher = ::fork();
    if (watcher != 0)
        return watcher;
    ::close(g_watcherPipe[1]);
    ::setsid();
    ::prctl(PR_SET_NAME, StartedList::kWatcherName, 0, 0, 0);
    if (area.start) {
        const size_t room = size_t(area.end - area.start);
        const size_t kept = sizeof StartedList::kWatcherName <= room ? sizeof StartedList::kWatcherName : 0;
        std::memcpy(area.start, StartedList::kWatcherName, kept);
        std::memset(area.start + kept, 0, room - kept);
    }
    StartedList::detachAsWatcher(g_watcherPipe[0]);
    StartedList::watchUntilTheProgramIsGone(*g_list);
    ::_exit(0);
}

int openProcessDescriptor(pid_t process)
{
#ifdef SYS_pidfd_open
    if (process > 0)
        return int(::syscall(SYS_pidfd_open, process, 0));
#endif
    (void)process;
    return -1;
}

void say(const char *line)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
}

// On the bound's thread: reaps a watcher that has ended, so that none stays a zombie, and starts
// the watcher as a program again when a signal ended it (a kill from outside), so that the program
// stays watched. A forked watcher is not started again, nor one that ended on its own (it could not
// read the list), nor one that a signal ended as soon as it started, kMostQuickDeaths times in a
// row.
// `descriptor` is the watcher's process descriptor (-1: none), replaced with the new watcher's.
void keepWatcher(int &descriptor)
{
    const pid_t watcher = g_watcher.load();
    if (watcher <= 0)
        return;
    int status = 0;
    const pid_t reaped = ::waitpid(watcher, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR))
        return;
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    g_watcher.store(0);
    if (reaped != watcher || !WIFSIGNALED(status))
        return;
    if (!g_watcherIsProgram || g_list->closed.load()) {
        say("Tessiv: the watcher was ended and cannot be started again\n");
        return;
    }
    static_assert(kMostQuickDeaths == 3, "the console line says how many");
    g_quickDeaths = monotonicMs() - g_watcherStartedMs < kQuickDeathMs ? g_quickDeaths + 1 : 0;
    if (g_quickDeaths >= kMostQuickDeaths) {
        say("Tessiv: the watcher was ended by a signal as soon as it started, 3 times in a row; it is not "
            "started again\n");
        return;
    }
    const pid_t again = spawnWatcherProgram();
    if (again <= 0) {
        say("Tessiv: the watcher was ended and could not be started again\n");
        return;
    }
    g_watcherStartedMs = monotonicMs();
    g_watcher.store(again);
    descriptor = openProcessDescriptor(again);
}

// ---- The bounds of an end asked for and of a crash ----

// The pipe that arms the bound: boundEnd writes an int, the status to end with, boundCrash the
// fault's number above kCrashMessage (kUnarmed unarms; kLingering wakes the thread to look after
// the lingering groups), and the bound's thread reads it. Both ends are close-on-exec, the writing
// end non-blocking so a signal handler never waits on it.
int g_boundPipe[2] = {-1, -1};
constexpr int kUnarmed = -1;
constexpr int kLingering = -2;
constexpr int kCrashMessage = 1 << 16;
// Whether an end's bound was armed (the first arming of an end counts): only its first arming is
// sent.
std::atomic<bool> g_endBoundArmed{false};
// Tests: where the bound's thread notes each arming (-1: nowhere).
std::atomic<int> g_boundNote{-1};
// How often the bound's thread looks whether the watcher has ended, when the system gives no
// process descriptor to wait on.
constexpr int kWatcherCheckMs = 1000;

// Tests: "<armed at> <bound>\n", both in milliseconds, the first on the monotonic clock, written
// without a lock or an allocation; the bound's passing is noted as "<passed at> 0\n".
void noteArming(long long armedAtMs, long long boundMs)
{
    const int note = g_boundNote.load();
    if (note < 0)
        return;
    char line[64];
    size_t length = 0;
    for (const long long value : {armedAtMs, boundMs}) {
        char digits[24];
        size_t count = 0;
        unsigned long long rest = value < 0 ? 0 : (unsigned long long)value;
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        while (count > 0)
            line[length++] = digits[--count];
        line[length++] = ' ';
    }
    line[length - 1] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(note, line, length);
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

int atMost(int waitMs, int limitMs)
{
    return waitMs < 0 ? limitMs : std::min(waitMs, limitMs);
}

// The bound's thread. A thread of its own, started before the end can be asked for, because the
// end's steps on the main thread (and a crash's on the thread it came to) are what may wait: it
// calls nothing but poll, read, write, the clock, kill, waitpid, posix_spawn, sigaction,
// pthread_sigmask, raise and _exit, so no lock, allocation or event loop a stuck step holds can
// hold it. (A POSIX timer would not do: one that starts a thread when it expires needs
// pthread_create then, which allocates and takes the C library's locks; one that raises a signal
// needs a thread that takes it, which is this one.) It takes the signals the termination handler
// takes (the only ones it does not block), so that a second one is taken at once even when every
// other thread masks them. For the program's whole life it also reaps the watcher should it end
// (and starts it again), and frees the entries of lingering groups once they are gone.
void *keepBound(void *)
{
    int armed = kUnarmed;
    long long deadlineMs = 0;
    int watcher = openProcessDescriptor(g_watcher.load());
    for (;;) {
        int waitMs = -1;
        if (armed != kUnarmed) {
            const long long leftMs = deadlineMs - monotonicMs();
            if (leftMs <= 0) {
                noteArming(monotonicMs(), 0);
                ProgramEnd::killAllNow();
                if (armed > kCrashMessage)
                    endBySignal(armed - kCrashMessage);
                ::_exit(armed);
            }
            waitMs = int(std::min<long long>(leftMs, std::numeric_limits<int>::max()));
        }
        if (g_lingeringCount.load() > 0)
            waitMs = atMost(waitMs, kLingerCheckMs);
        if (watcher < 0 && g_watcher.load() > 0)
            waitMs = atMost(waitMs, kWatcherCheckMs);
        struct pollfd waits[2] = {{g_boundPipe[0], POLLIN, 0}, {watcher, POLLIN, 0}};
        const int ready = ::poll(waits, watcher >= 0 ? 2 : 1, waitMs);
        sweepLingering();
        keepWatcher(watcher);
        if (ready <= 0 || !(waits[0].revents & POLLIN))
            continue; // the bound passed (checked above), a signal taken here, or the watcher
        int message = kUnarmed;
        while (::read(g_boundPipe[0], &message, sizeof message) == ssize_t(sizeof message)) {
            // The first arming counts, but that a crash's takes over from an end's: a crash during
            // an end ends the program by its fault, as its own path would, once its report has had
            // its time; an end asked for during a crash changes nothing.
            const bool crashDuringEnd = message > kCrashMessage && armed != kUnarmed && armed < kCrashMessage;
            if (message == kLingering)
                continue;
            if (message == kUnarmed) {
                armed = kUnarmed;
            } else if (armed == kUnarmed || crashDuringEnd) {
                armed = message;
                const long long boundMs = message > kCrashMessage ? ProgramEnd::kCrashBoundMs : ProgramEnd::kEndBoundMs;
                const long long nowMs = monotonicMs();
                deadlineMs = nowMs + boundMs;
                noteArming(nowMs, boundMs);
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

// The status an exit the program did not ask for is bounded with: its own is not known here.
constexpr int kExitStatus = 1;

// Made on the main thread by runLastStepsOnExit; its end comes first when exit() is called there.
struct ExitSentinel
{
    ~ExitSentinel()
    {
        // An exit the program did not ask for (a library's) ends as a failure, should any later
        // step of it wait for good; an end asked for before has armed the bound already.
        ProgramEnd::boundEnd(kExitStatus);
        ProgramEnd::runLastSteps();
        ProgramEnd::killAllNow();
    }
};

} // namespace

namespace ProgramEnd {

long long monotonicMs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void begin(int status)
{
    g_begun.store(true);
    boundEnd(status);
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
    sweepLingering();
    for (Entry &entry : g_list->entries) {
        pid_t free = 0;
        if (entry.compare_exchange_strong(free, StartedList::kReserved))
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
    if (!entry)
        return;
    const pid_t target = entry->load();
    if (target < -1 && target != StartedList::kReserved && groupHasMembers(target)) {
        // The run is over, yet something of its group is left (its leader ended first, or a member
        // is not gone yet): it is killed, and the group stays listed until nothing of it is left.
        const int savedErrno = errno;
        ::kill(target, SIGKILL);
        errno = savedErrno;
        g_lingering[entry - g_list->entries].store(true);
        g_lingeringCount.fetch_add(1);
        sendToBound(kLingering);
        return;
    }
    entry->store(0);
}

void killAllNow()
{
    StartedList::killAll(*g_list);
}

bool startWatcher()
{
    if (g_watcherPipe[1] >= 0)
        return true;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Above the descriptors a watcher program's start puts in place.
    for (int &end : ends) {
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 10);
        ::close(end);
        end = moved;
    }
    if (ends[0] < 0 || ends[1] < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    g_watcherPipe[0] = ends[0];
    g_watcherPipe[1] = ends[1];
    // The watcher program; without it, the program's own executable under the watcher's name; a fork
    // when neither can be started, or when the list has no memory file to share with them.
    pid_t watcher = -1;
    if (g_listDescriptor >= 0 && prepareWatcherProgram()) {
        if (findWatcherProgram())
            watcher = spawnWatcherProgram();
        if (watcher <= 0 && findOwnExecutable()) {
            std::fputs("Tessiv: the watcher program (tessiv-watcher) cannot be started; the program starts its own "
                       "executable as its watcher\n",
                       stderr);
            prepareWatcherLink();
            watcher = spawnWatcherProgram();
        }
        g_watcherIsProgram = watcher > 0;
    }
    if (watcher <= 0) {
        std::fputs(g_listDescriptor >= 0
                       ? "Tessiv: the watcher cannot be started as a program; the program forks its watcher\n"
                       : "Tessiv: the system gives no memory file for the list of started programs; the program forks "
                         "its watcher\n",
                   stderr);
        watcher = forkWatcher();
    }
    if (watcher < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        g_watcherPipe[0] = g_watcherPipe[1] = -1;
        return false;
    }
    g_watcherStartedMs = monotonicMs();
    g_watcher.store(watcher);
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
    // Counted as armed once the bound's thread is there to take it.
    if (status >= 0 && status <= 255 && g_boundPipe[1] >= 0 && !g_endBoundArmed.exchange(true))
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
    // The end that no begin announced (the application's own quit) is bounded from here.
    boundEnd(0);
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
    g_endBoundArmed.store(false);
    sendToBound(kUnarmed);
}

void noteBoundArmedForTesting(int descriptor)
{
    g_boundNote.store(descriptor);
}

void useWatcherProgramForTesting(const char *path)
{
    g_watcherProgramSetForTesting = true;
    std::snprintf(g_watcherProgramForTesting, sizeof g_watcherProgramForTesting, "%s", path);
}

} // namespace ProgramEnd
