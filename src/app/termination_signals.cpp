#include "app/termination_signals.h"

#include "app/launch_sequence_alerts.h"
#include "app/program_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
// When the first signal came, on the monotonic clock in milliseconds (0: none came yet).
std::atomic<long long> g_firstSignalMs{0};
static_assert(std::atomic<long long>::is_always_lock_free, "set in a signal handler");
QSocketNotifier *g_reader = nullptr; // main thread

void onSignal(int signalNumber)
{
    // Only what is safe in a handler. The first signal: one byte to the main thread, which ends
    // the program as a close does, and the end's bound armed, which ends it with the same status
    // should any step of that end wait for good. One that comes within kOneRequestMs of it is the
    // same request reaching the program again, and changes nothing. A second one after that (a
    // main thread that no longer answers): everything the program started is killed, and the
    // program ends at once with the shell's status for a program ended by that signal. (The clock
    // counts from the system's start: it is past 0, which stands for no signal yet.)
    const long long nowMs = std::max(1LL, ProgramEnd::monotonicMs());
    long long firstMs = 0;
    if (g_firstSignalMs.compare_exchange_strong(firstMs, nowMs)) {
        ProgramEnd::boundEnd(128 + signalNumber);
        const int savedErrno = errno;
        const char byte = char(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    if (nowMs - firstMs < TerminationSignals::kOneRequestMs)
        return;
    ProgramEnd::killAllNow();
    ::_exit(128 + signalNumber);
}

// The main thread reads the first signal's byte once its event loop turns.
void startReading()
{
    if (g_reader || !QCoreApplication::instance())
        return;
    g_reader = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_reader, &QSocketNotifier::activated, g_reader, [] {
        char byte = 0;
        if (::read(g_pipe[0], &byte, 1) != 1)
            return;
        g_reader->setEnabled(false);
        g_reader->deleteLater();
        g_reader = nullptr;
        // The shell's convention for a program ended by a signal.
        LaunchAlerts::terminate(128 + int(static_cast<unsigned char>(byte)));
    });
}

} // namespace

namespace TerminationSignals {

void install()
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    g_firstSignalMs = 0;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Handled, and not held back by a mask the program was started with (the threads started
    // later take this thread's mask).
    sigset_t handled;
    sigemptyset(&handled);
    // A hang-up the program was started ignoring (nohup) stays ignored, as is the convention: who
    // started it asked for it to outlive its terminal.
    struct sigaction inherited = {};
    const bool hangUpIgnored = ::sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    ProgramEnd::forEachSignal([&](int signalNumber) {
        if (!ProgramEnd::endsByDefault(signalNumber) || ProgramEnd::isFault(signalNumber) || signalNumber == SIGKILL)
            return;
        if (signalNumber == SIGHUP && hangUpIgnored)
            return;
        if (::sigaction(signalNumber, &action, nullptr) == 0)
            sigaddset(&handled, signalNumber);
    });
    // But SIGPIPE, which a write to a pipe or socket whose reader is gone raises in the writer:
    // such a write fails with EPIPE instead, which its caller handles. The sound system's client
    // and the web engine ignore it as soon as they start anyway; ignored from the start, the
    // program answers it the same way whatever it has opened.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    if (!ProgramEnd::startEndBound())
        std::fputs("Tessiv: the bound of the program's end could not be started\n", stderr);
    if (QCoreApplication::instance())
        startReading();
    else
        qAddPreRoutine(startReading);
}

} // namespace TerminationSignals
