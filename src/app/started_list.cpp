#include "app/started_list.h"

#include <cerrno>
#include <csignal>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace StartedList {

namespace {

// Changes with the list's layout: a watcher built apart from the program it watches refuses a list
// of another layout instead of reading it wrongly.
constexpr std::uint32_t kLayout = 0x54530100u ^ std::uint32_t(sizeof(List));

// Moves `descriptor` above the standard ones (and the watcher's 3), close-on-exec, so that a
// watcher's start can put it in place without meeting it there.
int movedUp(int descriptor)
{
    if (descriptor < 0 || descriptor >= 10)
        return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
    ::close(descriptor);
    return moved;
}

} // namespace

List *make(int *descriptor)
{
    *descriptor = -1;
    const int file = movedUp(::memfd_create("tessiv-started-programs", MFD_CLOEXEC));
    if (file >= 0) {
        void *memory = MAP_FAILED;
        if (::ftruncate(file, off_t(sizeof(List))) == 0)
            memory = ::mmap(nullptr, sizeof(List), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (memory != MAP_FAILED) {
            *descriptor = file;
            List *list = new (memory) List;
            list->layout = kLayout;
            return list;
        }
        ::close(file);
    }
    void *memory = ::mmap(nullptr, sizeof(List), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
        List *list = new (memory) List;
        list->layout = kLayout;
        return list;
    }
    // Without shared memory the programs are listed by this process alone, once started.
    static List unshared;
    unshared.layout = kLayout;
    return &unshared;
}

List *map(int descriptor)
{
    void *memory = ::mmap(nullptr, sizeof(List), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    auto *list = static_cast<List *>(memory);
    return list->layout == kLayout ? list : nullptr;
}

bool isTarget(pid_t value)
{
    return value != kReserved && value != 0 && value != 1 && value != -1;
}

void killAll(List &list)
{
    const int savedErrno = errno;
    list.closed.store(true);
    for (const std::atomic<pid_t> &entry : list.entries) {
        const pid_t target = entry.load();
        if (isTarget(target))
            ::kill(target, SIGKILL);
    }
    errno = savedErrno;
}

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

void detachAsWatcher(int readEnd)
{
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
}

void watchUntilTheProgramIsGone(List &list)
{
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    killAll(list);
}

[[noreturn]] void runAsWatcher()
{
    ::prctl(PR_SET_NAME, kWatcherName, 0, 0, 0);
    List *list = map(kWatcherListDescriptor);
    if (!list) {
        constexpr char kNotAList[] = "tessiv-watcher: descriptor 3 is not the program's list of started programs\n";
        static_assert(kWatcherListDescriptor == 3, "the line names the descriptor");
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNotAList, sizeof kNotAList - 1);
        ::_exit(2);
    }
    detachAsWatcher(STDIN_FILENO);
    watchUntilTheProgramIsGone(*list);
    ::_exit(0);
}

} // namespace StartedList
