#include "app/termination_signals.h"

#include "app/launch_sequence_alerts.h"
#include "app/process_runner.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "counted in a signal handler");

void onSignal(int signalNumber)
{
    // Only what is safe in a handler. The first signal: one byte to the main thread, which ends
    // the program as a close does. A second one (a main thread that no longer answers): every
    // running tool's and script's process group is killed, and the program ends at once with the
    // shell's status for a program ended by that signal.
    if (g_signalsSeen.fetch_add(1) == 0) {
        const int savedErrno = errno;
        const char byte = char(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    ProcessRunner::killAllGroupsNow();
    ::_exit(128 + signalNumber);
}

} // namespace

namespace TerminationSignals {

void install()
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        if (::read(g_pipe[0], &byte, 1) != 1)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        // The shell's convention for a program ended by a signal.
        LaunchAlerts::terminate(128 + int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    g_signalsSeen = 0;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace TerminationSignals
