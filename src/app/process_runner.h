#pragma once
// The one runner of every program the application starts and waits for: the system tools and the
// bundle's scripts alike. Each program leads a process group of its own (the shell, the program
// under it and whatever they start); its time limit and the program's end end that whole group:
// SIGTERM, then SIGKILL for whatever is left after a short grace. A run ends with its whole group
// also when the group's leader ended first (a signal from outside, the out-of-memory killer): what
// is left of the group gets the same. The groups are listed in the program's end
// (app/program_end.h), each from the moment it exists until nothing of it is left, so that every
// way the program ends, even at once or by SIGKILL, leaves none of them behind.
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// A command prepared to run: the program and its arguments, and the folder it runs in (empty:
// the program's own working directory).
struct ShellTask
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    bool operator==(const ShellTask &) const = default;
};

// How a run ended, with what it wrote.
struct CommandResult
{
    int exitCode = -1;
    bool started = false;      // false when the program could not be launched
    bool timedOut = false;     // no end within the time limit: it gave no answer
    bool endedAtQuit = false;  // ended (or never started) because the program is ending
    QString output;            // standard output as UTF-8 text ("" when not valid UTF-8)
    QString errorOutput;       // standard error likewise
};

class QThread;

namespace ProcessRunner {

using OutputObserver = std::function<void(const QString &chunk)>;
using TimeoutHandler = std::function<void()>;

// Runs the task, handing each chunk of output to the observers as it arrives (decoded as UTF-8
// with state across chunks). Blocks until the output has ended and the process has exited;
// returns its exit code (-1 when it could not be launched, was ended by a signal, by its time
// limit or by the program's end). A positive time limit is kept by the waiting itself: past it
// the group is ended, no further output is passed on and the handler runs on the main thread.
// Called on the main thread, the task is read on a thread of its own while the main thread turns
// its event loop (user input waits), so the observers run on that reading thread.
int stream(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler,
           const OutputObserver &standardOutputObserver, const OutputObserver &errorOutputObserver);

// Runs the task to its end and collects its output, under the same time limit and with the same
// waiting as stream(); after a time-out both outputs are empty, as when the task gave no answer.
// A run of an equal task started early (EarlyToolRuns) is taken instead of a new one.
CommandResult collect(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler = {});

// For the program's last steps: runs the task on the calling thread even though the program is
// ending (endAll), under its own time limit; the program's end does not end it.
CommandResult collectWhileEnding(const ShellTask &task, double timeout);

// A run on a thread of its own for a caller that must not wait: `finished` runs on the main
// thread with the result once the run has ended, unless the run was cancelled before or the
// program is ending.
class BackgroundRun
{
public:
    using Finished = std::function<void(const CommandResult &)>;
    static std::shared_ptr<BackgroundRun> start(const ShellTask &task, double timeout, Finished finished);
    // Ends the run with its whole group, in the background; `finished` is not called. Main thread.
    void cancel();

    struct State;
    explicit BackgroundRun(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

// Begins the program's end (ProgramEnd::begin), ends every run under way at once (their waits
// return as soon as their groups are gone) and starts none from now on: a run then returns at
// once, not started. Called when the program ends.
void endAll();
// Waits (at most `timeoutMs`) until every run has ended its group; then kills whatever the
// program's list still holds (ProgramEnd::killAllNow). The program's last step, so that nothing
// it started outlives it.
void waitUntilAllEnded(int timeoutMs);

// Tests: every positive time limit is at most `seconds` (0: as given).
void setTimeLimitCapForTesting(double seconds);

} // namespace ProcessRunner

// Tool runs started ahead of the step that reads them, so that tools that do not depend on each
// other run side by side and a caller waits only for the slowest. A collecting call for an equal
// task takes the early run's result instead of running the tool again, waiting for it as for a
// run of its own (its time limit counts from the early start, its time-out handler is the
// caller's). Each early run is taken once; runs that nobody took are ended when this object goes.
// Main thread only.
class EarlyToolRuns
{
public:
    EarlyToolRuns() = default;
    ~EarlyToolRuns();
    EarlyToolRuns(const EarlyToolRuns &) = delete;
    EarlyToolRuns &operator=(const EarlyToolRuns &) = delete;

    void start(const ShellTask &task, double timeout);

    struct Run;

private:
    QList<std::shared_ptr<Run>> m_runs;
};
