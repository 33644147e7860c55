#pragma once
// A signalled launch: the half SignalledLaunch.RunsUntilASignalEndsIt of the program-end tests, run
// as a program of its own (by those tests, or by scripts/run in the run-script tests): the program
// started as main() starts it, launching against a local exam service with every system tool stuck,
// until a signal ends it. What its environment asks of it besides.
#include "app/program_end.h"
#include "app/termination_signals.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

// Names the file its stuck tools log their calls to; the half runs only with it set.
inline constexpr char kSignalledLaunchVariable[] = "TESSIV_SIGNALLED_LAUNCH_TOOL_LOG";
// Set for a signalled launch that also runs the fan script on an SMC that never answers.
inline constexpr char kFanScriptVariable[] = "TESSIV_SIGNALLED_LAUNCH_FAN_SCRIPT";
// Set for a signalled launch whose camera films meanwhile, as the camera exam has it.
inline constexpr char kCameraVariable[] = "TESSIV_SIGNALLED_LAUNCH_CAMERA";
// Names the step at which a signalled launch's end waits for good (StuckEnd).
inline constexpr char kStuckEndVariable[] = "TESSIV_SIGNALLED_LAUNCH_STUCK_END";
// Names a file a signalled launch makes once its stuck step is in place (its main thread no longer
// turning, the loader held, ...), so that a signal sent after it finds the end as the row means.
inline constexpr char kStuckNoteVariable[] = "TESSIV_SIGNALLED_LAUNCH_STUCK_NOTE";
// Names a file in which the test asks a signalled launch for an end of its own (AskedEnd), once
// its launch waits.
inline constexpr char kAskedEndVariable[] = "TESSIV_SIGNALLED_LAUNCH_ASKED_END";
// Names a file on which a signalled launch notes each arming of its end's bound.
inline constexpr char kBoundNoteVariable[] = "TESSIV_SIGNALLED_LAUNCH_BOUND_NOTE";

// An arming of a launch's end bound as it noted it: its moment on the monotonic clock, and the
// bound, both in milliseconds.
struct BoundArming
{
    long long armedAtMs = -1;
    long long boundMs = -1;
};

// The armings noted on `note`, in turn, and the moment the bound passed (-1: it did not), which
// the launch notes as it ends itself by it: the program's own clock, however late a busy machine
// lets a test see the end.
struct BoundNote
{
    QList<BoundArming> armings;
    long long passedAtMs = -1;
};

inline BoundNote boundNoted(const QString &note)
{
    BoundNote noted;
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return noted;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        if (fields[1] == "0")
            noted.passedAtMs = fields[0].toLongLong();
        else
            noted.armings.append({fields[0].toLongLong(), fields[1].toLongLong()});
    }
    return noted;
}

// Waits until a signal sent now is a second request to the launch that notes its armings on
// `note`: until it has noted the first arming, then until its own clock (the monotonic one, which
// every process reads alike) is TerminationSignals::kOneRequestMs past that moment, and a margin
// more. The termination handler reads its clock as it takes the first signal, before it arms the
// bound, so the moment noted is that one or later: a signal sent once this returns true reaches
// the handler a second or more after the first, however late the test saw the note. False when
// no arming was noted within `timeoutMs`.
inline bool waitForASecondRequest(const QString &note, int timeoutMs = 60000)
{
    constexpr long long kMarginMs = 50;
    const QDeadlineTimer deadline(timeoutMs);
    QList<BoundArming> armings = boundNoted(note).armings;
    while (armings.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(10);
        armings = boundNoted(note).armings;
    }
    if (armings.isEmpty())
        return false;
    const long long due = armings.front().armedAtMs + TerminationSignals::kOneRequestMs + kMarginMs;
    for (long long left = due - ProgramEnd::monotonicMs(); left > 0; left = due - ProgramEnd::monotonicMs())
        QThread::msleep(unsigned(left));
    return true;
}

// Set, the watcher program a signalled launch starts instead of tessiv-watcher; empty, none (the
// program starts its own executable as its watcher).
inline constexpr char kWatcherProgramVariable[] = "TESSIV_SIGNALLED_LAUNCH_WATCHER_PROGRAM";

// The ends a signalled launch takes of its own when asked, each as the program meets it.
namespace AskedEnd {
// The main window closed (the window controller ends the program as the window system's close).
inline const QString kClose = QStringLiteral("close");
// A quit (the sign-in's Quit, the launch's own end).
inline const QString kQuit = QStringLiteral("quit");
// exit(1) on the main thread, as Qt's X connection calls it when the display goes away.
inline const QString kExit = QStringLiteral("exit");
// An exception no one catches, thrown on a thread of its own.
inline const QString kException = QStringLiteral("an uncaught exception");
} // namespace AskedEnd

// The steps of the program's end that can wait for good, each as a signalled launch makes it wait.
namespace StuckEnd {
// The last steps run, then wait for something that never comes.
inline const QString kLastSteps = QStringLiteral("last steps");
// The main thread no longer turns its event loop once the launch waits for its tools: the
// signal's byte is never read, and the end's graceful path never starts.
inline const QString kEventLoop = QStringLiteral("event loop");
// The same, with every signal masked on the main thread.
inline const QString kEventLoopMasked = QStringLiteral("event loop, signals masked");
// The program leaves main() by exit(), and the destructor of a static thread pool waits for a
// task that never ends (as one would for a script's run).
inline const QString kStaticDestructor = QStringLiteral("static destructor");
// Once the launch waits for its tools, a thread that masks every signal loads a library whose
// loading never ends, holding the loader's lock for good: a crash's report, which reads its stack's
// symbols through the loader, waits on it whichever thread the crash came to.
inline const QString kLoader = QStringLiteral("loader held");
// The last steps wait for good, and the loader is held.
inline const QString kLastStepsAndLoader = QStringLiteral("last steps, loader held");
} // namespace StuckEnd
