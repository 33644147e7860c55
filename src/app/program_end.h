#pragma once
// The program's end, in one place, free of widgets: whether the end has begun (the one state
// every alert, completion, request and tool run reads), the list of the programs the application
// started (tools, scripts, openers), which every way the program ends kills, the watcher that
// kills them once the program is gone however it went (SIGKILL included), the bound of an end
// asked for or of a crash, the program's last steps, and which signals end a program.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace ProgramEnd {

// ---- The end state ----

// The end has begun: the program was told to end (a close, a quit, a termination signal) with
// `status`, and the end's bound is armed with it (boundEnd: the first arming counts). Only an
// atomic store and a write to a pipe: any thread, and a signal handler.
void begin(int status = 0);
// Whether the end has begun: begin() was called, or the application object is going or gone.
// From then on nothing is shown or answered, no completion runs and no program starts (but the
// last steps' own). Any thread.
bool isEnding();
// `completion`, made to do nothing once the end has begun (isEnding, read when it is called): the
// form every completion takes that can arrive after the end has begun (an opener's, a request's, a
// background run's), so that none of them shows or starts anything then. An empty std::function
// stays a call that does nothing.
template <typename Completion>
auto unlessEnding(Completion completion)
{
    return [completion = std::move(completion)](auto &&...arguments) {
        if (isEnding())
            return;
        if constexpr (std::is_constructible_v<bool, const Completion &>) {
            if (!completion)
                return;
        }
        completion(std::forward<decltype(arguments)>(arguments)...);
    };
}

// ---- What the program started ----
// Every program the application starts is listed from the moment it exists until its run is
// over: a process group of its own (a tool or a script with everything it starts), or one process
// alone (an opener, whose browser is not the program's to end). The list lives in memory shared
// with the children and the watcher and is read without a lock, so a signal handler, a child
// between its start and its program, and the watcher all see the same list. An entry holds what
// kill(2) takes: minus the group's id, or the process's id.

using Entry = std::atomic<pid_t>;
// A free entry, held for one program about to start; null when the list is full (the program
// then runs unlisted, and the console says so).
Entry *reserveEntry();
// In the child, between its start and its program (only async-signal-safe calls): it leads a
// process group of its own and lists it, or lists itself alone. A child that finds the list
// already killed ends itself at once instead of running its program.
void listOwnGroup(Entry *entry);
void listOwnProcess(Entry *entry);
// In the program once the child has started: the same entry, as the program knows it (the child
// may not have run yet).
void noteGroup(Entry *entry, pid_t group);
void noteProcess(Entry *entry, pid_t process);
// The run is over: the entry is free again once nothing of what it lists is left. A group with a
// member left (its leader ended first: a signal from outside, the kernel's out-of-memory killer)
// is killed whole, and stays listed, so that every end still kills it, until its last member is
// gone (the bound's thread, and every reserveEntry, look). Null does nothing. Async-signal-safe.
void release(Entry *entry);
// SIGKILL to every listed group and process, and from then on a program that starts ends itself
// before it runs (until resetForTesting). Only async-signal-safe calls: for a signal handler that
// ends the program at once, the crash path and the watcher.
void killAllNow();

// ---- The watcher ----
// Starts the watcher: a small program of its own (tessiv-watcher, beside the program, else where
// the build made it), the program's child in a session of its own, out of the reach of the
// terminal's and its group's signals, that holds the read end of a pipe whose write end only the
// program holds (close-on-exec, so no program it starts holds it), and maps the list (a memory
// file). Its command line, name and executable are its own, so a kill of the program's name
// (pidof, killall) does not take it. When the program is gone, however it went (its own end,
// SIGKILL, a crash, an exit from a library), the pipe reaches its end and the watcher kills every
// listed group and process, then ends. Should it end while the program runs, the bound's thread
// reaps it (no zombie) and, when a signal ended it, starts it again (but after a few ends in a row
// that came as soon as it started, with a line on the console). Without its program, the watcher is
// the program's own executable started again under the watcher's name, the same way, which acts as
// the watcher before anything of the program runs: its command line and name are its own, its
// executable the program's. Without a memory file for the list, the watcher is a fork of the
// program, not started again once ended: its name is its own, and so is its command line where the
// watcher's name fits in the program's, which is otherwise left empty, so that a kill of the
// program's name takes neither. Called first in main(), before any thread starts; false when it
// could not be started.
bool startWatcher();

// ---- The bounds of an end and of a crash ----
// Every end takes its graceful path on the main thread: the openers and tools ended, the last
// steps (the fans given back, under a limit of 2 s), the objects destroyed, exit(). Any step of it
// may wait for good (a lock never given back, a destructor joining a thread stuck in a script, an
// event loop that never turns again), so the end has a bound kept off the main thread: once armed,
// if the program is still there when the bound has passed, everything listed is killed and the
// program ends with the status it was armed with. Every end arms it where it passes: a
// termination signal in its handler, a close or a quit at begin(), the application's own quit at
// the last steps, an exit() (a library's) at its first step on the main thread.
// The longest graceful end takes about 3 s (the fans' limit, then the runs' end wait of 1 s); the
// bound leaves it three times that on a busy machine, and a sanitizer's leak check at exit its time.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kEndBoundMs = 30000;
#else
constexpr int kEndBoundMs = 10000;
#endif
// Starts the thread that keeps the bound, unarmed (it also looks after the watcher and the
// lingering groups). Called once the watcher has started, before anything can ask for the end
// (TerminationSignals::install); later calls do nothing. False when the thread could not be
// started.
bool startEndBound();
// Arms the bound: the program ends with `status` (0 to 255) kEndBoundMs from now unless it has
// ended by then. Only the first call counts, but that a crash's (boundCrash) takes over from an
// end's. Async-signal-safe (one write to a pipe): for a signal handler.
void boundEnd(int status);
// A crash's path has its bound too, kept by the same thread: the crash handler runs on the thread
// the fault came to, which may have held a lock of the C library or of the loader when it came
// (an allocation, a library loading), and the report's own steps (its stack symbolised, its text
// built, the request) take such locks. The report's longest wait is 12 s (the request's limit of
// 10 s, then the wait for its thread); the bound leaves it 8 s more, and a sanitizer's report its
// time.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrashBoundMs = 30000;
#else
constexpr int kCrashBoundMs = 20000;
#endif
// Arms the bound of a crash: kCrashBoundMs from now, unless the program has ended by then,
// everything listed is killed and the program is ended by `signalNumber` (a fault) with its
// default action, as the crash path itself ends it. Async-signal-safe.
void boundCrash(int signalNumber);

// ---- The last steps ----
// The program's last steps (every run ended, the fans given back, what is left killed), given by
// the program once its parts exist. They run once, on the main thread: when the application is
// about to quit, and when exit() is called on the main thread while the program runs (a library
// that ends the process, as Qt's X connection does when the display goes away), before any object
// of the program is destroyed. Either arms the end's bound (with 0, and 1 for an exit) unless an
// end was armed before.
void setLastSteps(std::function<void()> steps);
// Runs the last steps unless they have run; the later calls do nothing.
void runLastSteps();
// From now on an exit() called on the calling thread (the main thread) runs the last steps first,
// then kills what is still listed: before the exit destroys any static object, since the objects
// of a thread are destroyed before those (a script's thread pool among them would wait for its
// script).
void runLastStepsOnExit();

// The monotonic clock, in milliseconds. Async-signal-safe.
long long monotonicMs();

// ---- Which signals end the program ----
// Whether a signal's default action ends a process (with or without a core file). Every signal
// does but the few whose default action is to be ignored (CHLD, URG, WINCH), to stop (STOP, TSTP,
// TTIN, TTOU) or to continue (CONT): a signal no list names ends the program.
bool endsByDefault(int signalNumber);
// The faults: the signals a fault of the program raises (a bad access, an illegal instruction, an
// abort, a bad system call, a trap, a coprocessor's stack fault). The crash handler ends the
// program on them; every other signal that ends a process ends it as SIGTERM does.
bool isFault(int signalNumber);
// Every signal a program can be sent, in order: 1 to 31, then the real-time signals the C library
// leaves to programs (SIGRTMIN to SIGRTMAX); those it keeps for itself are not among them.
template <typename Visit>
void forEachSignal(Visit visit);
int highestClassicSignal();
int lowestRealTimeSignal();
int highestRealTimeSignal();

// ---- Tests ----
// The program is no longer ending, the list is open again, the last steps may run again, and the
// end's bound is unarmed.
void resetForTesting();
// Each arming of the bound is noted on `descriptor` (-1: none) as one line "<armed at> <bound>":
// the monotonic clock's milliseconds when the bound's thread armed it, and the bound's length; and
// the bound's passing, as the thread ends the program by it, as "<passed at> 0".
void noteBoundArmedForTesting(int descriptor);
// The watcher program that startWatcher starts is `path` instead of tessiv-watcher; an empty path
// names none, so that the program's own executable is started as the watcher. Called before
// startWatcher.
void useWatcherProgramForTesting(const char *path);

template <typename Visit>
void forEachSignal(Visit visit)
{
    for (int signalNumber = 1; signalNumber <= highestClassicSignal(); ++signalNumber)
        visit(signalNumber);
    for (int signalNumber = lowestRealTimeSignal(); signalNumber <= highestRealTimeSignal(); ++signalNumber)
        visit(signalNumber);
}

} // namespace ProgramEnd
