// Closing the main window while system tools hang ends the program at once: at launch, where the
// launch waits on the main thread for tools that ignore SIGTERM (the close comes from the window
// system, on a real X server), and on the HDMI screen, whose display report is read on a worker.
// So does every signal whose default action ends a program, one or two of them, a crash, SIGKILL
// and the display going away, whatever moment of a tool's start they find. No process the program
// started is left afterwards, and no tool starts any more.
#include "app/app_delegate.h"
#include "app/crash_handler.h"
#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "app/process_runner.h"
#include "app/program_end.h"
#include "app/started_list.h"
#include "app/termination_signals.h"
#include "exams/ports/hdmi_view_controller.h"
#include "exams/power/fan_speed_script.h"
#include "platform/camera.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/machine_screen_test_base.h"
#include "support/process_mark.h"
#include "support/thread_stacks.h"
#include "support/xvfb_child.h"
#include "support/xvfb_server.h"

#include "signalled_launch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *kMarkerVariable = "TESSIV_CLOSING_DURING_LAUNCH_MARKER";
const char *kToolsStartingVariable = "TESSIV_TOOLS_STARTING_READY";

// Holds the loader's lock for good (StuckEnd::kLoader); returns once it is held.
void holdTheLoaderForGood()
{
    int held[2] = {-1, -1};
    if (::pipe2(held, O_CLOEXEC) != 0)
        std::abort();
    qputenv("TESSIV_LOADING_HELD_FD", QByteArray::number(held[1]));
    std::thread([] {
        sigset_t every;
        sigfillset(&every);
        ::pthread_sigmask(SIG_BLOCK, &every, nullptr);
        ::dlopen(TESSIV_LOADING_NEVER_ENDS, RTLD_NOW);
    }).detach();
    char byte = 0;
    if (::read(held[0], &byte, 1) != 1)
        std::abort();
}

// Blocks the calling thread for good.
[[noreturn]] void waitForGood()
{
    QSemaphore never;
    for (;;)
        never.acquire();
}

// The shortest time limit of the launch's tools: a close that waited for any limit took longer.
constexpr qint64 kShortestToolLimitMs = qint64(CustomUtil::kToolTimeLimit * 1000);

bool fileHasText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty();
}

// The environment of a launch against the local exam service with every system tool stuck (deaf
// to SIGTERM, with a child of its own), each call logged to `toolLog`.
void setUpLaunchWithStuckTools(const QString &toolLog)
{
    qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + qgetenv("PATH"));
    qputenv("TESSIV_ENTRANCE_CODE", "q3w8e1");
    qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
    qputenv("TESSIV_TOOL_FAIL", "stuck:system_profiler;stuck:diskutil");
    qputenv("TESSIV_TOOL_LOG", QFile::encodeName(toolLog));
}

} // namespace

// The half that runs on the X server: the program started as main() starts it, every system tool
// stuck (deaf to SIGTERM, with a child of its own), and the window manager's close once the launch
// waits for them.
TEST(ClosingDuringLaunch, OnTheXServer)
{
    const QString marker = qEnvironmentVariable(kMarkerVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only under ClosingDuringLaunchOnX.TheWindowManagersCloseEndsTheProgramAndItsHungTools";
    QFile(marker).open(QIODevice::WriteOnly);
    ExamServiceFixture fixture;
    fixture.service().setVersion("1.0.0");
    QTemporaryDir dir;
    const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
    setUpLaunchWithStuckTools(toolLog);
    const ProcessMark mark;

    const std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    WindowController controller(window.get());
    bool sent = false;
    QElapsedTimer sinceClose;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (sent || !window->windowHandle() || !window->windowHandle()->isExposed() || !fileHasText(toolLog))
            return;
        sent = closeAsTheWindowManager(window->winId());
        sinceClose.start();
    });
    closer.start(20);
    const int status = QApplication::exec();
    closer.stop();

    ASSERT_TRUE(sent) << "the close could not be sent";
    EXPECT_EQ(status, 0);
    EXPECT_LT(sinceClose.elapsed(), kShortestToolLimitMs) << "the close waited for a tool's time limit";
    EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "tools left running";
    EXPECT_TRUE(fixture.service().requestsTo(exam_service::kPathExamStart).empty()) << "signed in after the close";
}

TEST(ClosingDuringLaunchOnX, TheWindowManagersCloseEndsTheProgramAndItsHungTools)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    // Far less than the launch's tool limits added up (270 s), and than the longest (60 s) twice.
    expectHalfPassesUnderXvfb(QStringLiteral("ClosingDuringLaunch.OnTheXServer"), kMarkerVariable, 120000,
                              "the close did not end the program");
}

namespace {

class ClosingProgram : public MachineScreenTestBase
{
protected:
    void TearDown() override
    {
        CustomUtil::resetEndingForTesting();
        qunsetenv("TESSIV_TOOL_FAIL");
        MachineScreenTestBase::TearDown();
    }
};

// The report is read on a worker of the thread pool, which the application waits for when it
// ends: the close ends the report's tool, so that wait is short and nothing of the tool is left.
TEST_F(ClosingProgram, WhileTheDisplayReportHangsTheEndWaitsForNoReader)
{
    useMachine("mbp18-apple-silicon");
    deviceInfo.setProperty("sysProcessorName", "Apple M1 Pro");
    delegate.setAllKeys({"HDMI"});
    delegate.setCheckKeys({-1});
    delegate.setMacBookInfoDict({{"HDMI", 1}});
    qputenv("TESSIV_TOOL_FAIL", "stuck:system_profiler -json SPDisplaysDataType");
    const ProcessMark mark;

    QMainWindow window;
    WindowController controller(&window);
    auto *screen = new HdmiViewController;
    window.setCentralWidget(screen);
    window.show();
    appear(*screen);
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The report's tool and its child are running.
        if (!closed && mark.living().size() >= 2) {
            closed = true;
            window.close();
        }
    });
    closer.start(20);
    const int status = QApplication::exec();
    closer.stop();

    ASSERT_TRUE(closed);
    EXPECT_EQ(status, 0);
    // The report's limit is 60 s.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000)) << "the reader waits for the report's limit";
    EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "tools left running";
    // The program is ending: no tool starts any more.
    const CommandResult late = CustomUtil::runProgram("system_profiler", {"SPHardwareDataType"}, 30);
    EXPECT_FALSE(late.started);
    EXPECT_TRUE(late.endedAtQuit);
}

// Ctrl-C or SIGTERM ends the program as its window's close does: the tools, which run in process
// groups of their own that the terminal's Ctrl-C does not reach, are ended with it.
TEST_F(ClosingProgram, ATerminationSignalEndsTheProgramAndItsTools)
{
    useMachine("mbp18-apple-silicon");
    qputenv("TESSIV_TOOL_FAIL", "stuck:system_profiler");
    const ProcessMark mark;
    TerminationSignals::install();
    const auto restore = qScopeGuard([] { std::signal(SIGTERM, SIG_DFL); });

    QThreadPool::globalInstance()->start(
        [] { CustomUtil::runProgram("system_profiler", {"-json", "SPDisplaysDataType"}, 60); });
    bool raised = false;
    QTimer signaller;
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        // The tool and its child are running.
        if (!raised && mark.living().size() >= 2) {
            raised = true;
            std::raise(SIGTERM);
        }
    });
    signaller.start(20);
    const int status = QApplication::exec();
    signaller.stop();

    ASSERT_TRUE(raised);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000)) << "the tool's reader waits for its limit";
    EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "tools left running";
}

} // namespace

// The half run as a program of its own: the launch as main() starts it (the watcher, the signal
// handlers, the last steps on exit, its crash handler), waiting for its stuck tools until a signal,
// SIGKILL or the display's end ends it. It then ends with the status the program's main() returns.
// With kFanScriptVariable set, the fan script runs too, on an SMC that never answers; with
// kCameraVariable, the camera films.
TEST(SignalledLaunch, RunsUntilASignalEndsIt)
{
    const QString toolLog = qEnvironmentVariable(kSignalledLaunchVariable);
    if (toolLog.isEmpty())
        GTEST_SKIP() << "runs only under the other SignalledLaunch tests";
    const QByteArray watcherProgram = qgetenv(kWatcherProgramVariable);
    if (qEnvironmentVariableIsSet(kWatcherProgramVariable))
        ProgramEnd::useWatcherProgramForTesting(watcherProgram.constData());
    ProgramEnd::startWatcher();
    TerminationSignals::install();
    ProgramEnd::runLastStepsOnExit();
    if (const QString note = qEnvironmentVariable(kBoundNoteVariable); !note.isEmpty())
        ProgramEnd::noteBoundArmedForTesting(::open(QFile::encodeName(note).constData(),
                                                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    ExamServiceFixture fixture;
    fixture.service().setVersion("1.0.0");
    setUpLaunchWithStuckTools(toolLog);
    std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    // As main() has it: the main window's close ends the program.
    std::optional<WindowController> controller(std::in_place, window.get());
    QTimer askedEnd;
    QObject::connect(&askedEnd, &QTimer::timeout, [&askedEnd, &window, toolLog] {
        QFile asked(qEnvironmentVariable(kAskedEndVariable));
        if (!fileHasText(toolLog) || !asked.open(QIODevice::ReadOnly))
            return;
        const QString end = QString::fromUtf8(asked.readAll()).trimmed();
        if (end.isEmpty())
            return;
        askedEnd.stop();
        if (end == AskedEnd::kClose)
            window->close();
        else if (end == AskedEnd::kQuit)
            LaunchAlerts::terminate(0);
        else if (end == AskedEnd::kExit)
            std::exit(1);
        else if (end == AskedEnd::kException)
            std::thread([] { throw std::runtime_error("no one catches this"); }).detach();
    });
    if (!qEnvironmentVariableIsEmpty(kAskedEndVariable))
        askedEnd.start(20);
    QTimer fanScript;
    if (!qEnvironmentVariableIsEmpty(kFanScriptVariable)) {
        // Once the launch has opened the SMC: its key scan starts before its tools.
        platform::sim::injectFailure(QStringLiteral("smc.socket.silent"));
        QObject::connect(&fanScript, &QTimer::timeout, [&fanScript, toolLog] {
            if (!fileHasText(toolLog))
                return;
            fanScript.stop();
            FanSpeedScript::shared().setFanSpeedForM2();
        });
        fanScript.start(20);
    }
    std::unique_ptr<platform::CaptureStream> film;
    if (!qEnvironmentVariableIsEmpty(kCameraVariable)) {
        const std::optional<platform::CameraIdentity> camera = platform::cameras().defaultVideoDevice();
        ASSERT_TRUE(camera);
        film = platform::cameras().openStream(camera->uniqueID, {}, QStringLiteral("VideoDataOutputQueue"));
        ASSERT_TRUE(film);
        film->setFrameHandler([](const QImage &) {});
        film->start();
    }
    const QString stuckEnd = qEnvironmentVariable(kStuckEndVariable);
    // The stuck step in place, once the launch waits for its tools.
    const auto noteStuck = [] {
        if (const QString note = qEnvironmentVariable(kStuckNoteVariable); !note.isEmpty())
            QFile(note).open(QIODevice::WriteOnly);
    };
    QTimer stopTurning;
    if (stuckEnd == StuckEnd::kLastSteps || stuckEnd == StuckEnd::kLastStepsAndLoader) {
        ProgramEnd::setLastSteps([] {
            AppDelegate::shared()->applicationWillTerminate();
            waitForGood();
        });
    }
    if (stuckEnd == StuckEnd::kEventLoop || stuckEnd == StuckEnd::kEventLoopMasked) {
        QObject::connect(&stopTurning, &QTimer::timeout, [toolLog, noteStuck, masked = stuckEnd == StuckEnd::kEventLoopMasked] {
            if (!fileHasText(toolLog))
                return;
            if (masked) {
                sigset_t every;
                sigfillset(&every);
                ::pthread_sigmask(SIG_BLOCK, &every, nullptr);
            }
            noteStuck();
            waitForGood();
        });
        stopTurning.start(20);
    } else if (stuckEnd == StuckEnd::kStaticDestructor) {
        static QThreadPool pool;
        static QSemaphore never;
        pool.start([] { never.acquire(); });
        noteStuck();
    } else if (stuckEnd == StuckEnd::kLoader || stuckEnd == StuckEnd::kLastStepsAndLoader) {
        QObject::connect(&stopTurning, &QTimer::timeout, [&stopTurning, toolLog, noteStuck] {
            if (!fileHasText(toolLog))
                return;
            stopTurning.stop();
            holdTheLoaderForGood();
            noteStuck();
        });
        stopTurning.start(20);
    } else {
        noteStuck();
    }
    const int status = QApplication::exec();
    controller.reset();
    window.reset();
    std::fflush(nullptr);
    if (stuckEnd == StuckEnd::kStaticDestructor)
        std::exit(status);
    ::_exit(status);
}

namespace {

// How long a launch may take to reach its stuck tools (the program started, signed in to its
// local exam service, its probes started). The rows of a table start side by side, and a sanitizer
// build on a busy machine takes minutes for what takes seconds alone: the bound only keeps a launch
// that never gets there from holding the test until ctest's own limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLaunchStartMs = 300000;
#else
constexpr int kLaunchStartMs = 120000;
#endif

// Starts the half `filter` of this executable as a program of its own, its `variable` set to
// `value` (and the variables of `added`), and returns once `ready` holds (kLaunchStartMs at most),
// the half still running. With `nameFolder` (a folder whose `tessiv` is this executable), the half is started as a shell
// starts a program by its bare name through PATH: its command line is `tessiv` alone, and the
// filter comes through the environment.
void startHalf(QProcess &child, const char *variable, const QString &value, const char *filter,
               const std::function<bool()> &ready, const QProcessEnvironment &added = {},
               const QString &nameFolder = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(added);
    environment.insert(QString::fromLatin1(variable), value);
    if (!nameFolder.isEmpty()) {
        environment.insert(QStringLiteral("PATH"), nameFolder + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("GTEST_FILTER"), QLatin1String(filter));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (nameFolder.isEmpty()) {
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    } else {
        child.start(QStringLiteral("env"), {QStringLiteral("tessiv")});
    }
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < kLaunchStartMs && child.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
}

// The command lines of the marked processes still alive.
QStringList commandLines(const ProcessMark &mark)
{
    QStringList lines;
    for (const qint64 pid : mark.living()) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (file.open(QIODevice::ReadOnly))
            lines.append(QString::fromLocal8Bit(file.readAll().replace('\0', ' ')).trimmed());
    }
    return lines;
}

bool anyContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &line) { return line.contains(text); });
}

// A signal's name as the shell's kill -l gives it: HUP, ..., RTMIN, RTMIN+1, ..., RTMAX.
QString signalName(int signalNumber)
{
    if (signalNumber == SIGRTMAX)
        return QStringLiteral("RTMAX");
    if (signalNumber >= SIGRTMIN)
        return signalNumber == SIGRTMIN ? QStringLiteral("RTMIN") : QStringLiteral("RTMIN+%1").arg(signalNumber - SIGRTMIN);
    const char *name = sigabbrev_np(signalNumber);
    return name ? QString::fromLatin1(name) : QString::number(signalNumber);
}

// The processes of a launch that waits for its stuck tools: the program, its watcher, and at least
// one stuck tool with its child.
constexpr qsizetype kLaunchWaiting = 4;

bool launchWaits(const QString &toolLog, const ProcessMark &mark)
{
    return fileHasText(toolLog) && mark.living().size() >= kLaunchWaiting;
}

// Starts SignalledLaunch.RunsUntilASignalEndsIt and returns once its launch waits for its stuck
// tools; `added` adds to its environment.
void startSignalledLaunch(QProcess &child, const QString &toolLog, const ProcessMark &mark,
                          const QProcessEnvironment &added = {})
{
    ASSERT_NO_FATAL_FAILURE(startHalf(child, kSignalledLaunchVariable, toolLog, "SignalledLaunch.RunsUntilASignalEndsIt",
                                      [&] { return launchWaits(toolLog, mark); }, added));
    ASSERT_TRUE(launchWaits(toolLog, mark)) << "the launch's tools did not start";
}

// A signalled launch run as a program of its own, beside others.
struct SignalledRun
{
    QTemporaryDir dir;
    QString toolLog = dir.filePath(QStringLiteral("tools.log"));
    // Where the test asks for an end of the launch's own (AskedEnd).
    QString askedEnd = dir.filePath(QStringLiteral("asked-end"));
    // Where the launch notes each arming of its end's bound.
    QString boundNote = dir.filePath(QStringLiteral("bound-note"));
    // What the launch makes once its stuck step is in place.
    QString stuckNote = dir.filePath(QStringLiteral("stuck-note"));
    // Its own mark, which its half takes when it starts.
    ProcessMark mark;
    QProcess child;
    // Set, a folder whose `tessiv` is this executable: the half is started by that bare name.
    QString nameFolder;

    void ask(const QString &end) const
    {
        QFile file(askedEnd);
        if (file.open(QIODevice::WriteOnly))
            file.write(end.toUtf8());
    }
};

// Sends `signalNumbers` to the run's program in turn, each after the first once the one before was
// taken (sent while it is still pending, it would make one with it), and, unless `oneRequest`, once
// it is a second request by the program's own clock (waitForASecondRequest; one that comes sooner
// is the same request again). False when one was never taken.
bool sendInTurn(const SignalledRun &run, const std::vector<int> &signalNumbers, bool oneRequest = false)
{
    const auto pid = pid_t(run.child.processId());
    for (size_t i = 0; i < signalNumbers.size(); ++i) {
        if (i > 0) {
            if (!waitUntilTaken(pid, signalNumbers[i - 1]))
                return false;
            if (!oneRequest && !waitForASecondRequest(run.boundNote))
                return false;
        }
        ::kill(pid, signalNumbers[i]);
    }
    return true;
}

// Starts a signalled launch for each of `added` (what each adds to its half's environment), all at
// once, and returns once each waits for its stuck tools. `prepare`, given, readies each run (its
// index in `added`) before its start.
void startSignalledRuns(const std::vector<QProcessEnvironment> &added, std::vector<std::unique_ptr<SignalledRun>> &runs,
                        const std::function<void(size_t, SignalledRun &)> &prepare = {})
{
    for (QProcessEnvironment environment : added) {
        auto run = std::make_unique<SignalledRun>();
        environment.insert(QString::fromLatin1(kAskedEndVariable), run->askedEnd);
        environment.insert(QString::fromLatin1(kBoundNoteVariable), run->boundNote);
        environment.insert(QString::fromLatin1(kStuckNoteVariable), run->stuckNote);
        if (prepare)
            prepare(runs.size(), *run);
        ASSERT_NO_FATAL_FAILURE(startHalf(run->child, kSignalledLaunchVariable, run->toolLog,
                                          "SignalledLaunch.RunsUntilASignalEndsIt", [] { return true; }, environment,
                                          run->nameFolder));
        runs.push_back(std::move(run));
    }
    for (const std::unique_ptr<SignalledRun> &run : runs) {
        ASSERT_TRUE(waitUntil([&run] { return launchWaits(run->toolLog, run->mark) || run->child.state() != QProcess::Running; },
                              kLaunchStartMs));
        ASSERT_EQ(run->child.state(), QProcess::Running)
            << "the launch ended before it waited for its tools (" << (run->child.exitStatus() == QProcess::CrashExit ? "signal " : "status ")
            << run->child.exitCode() << "): " << run->child.readAll().toStdString();
    }
}

// What /proc/<pid>/stat says of a process: its name, state, parent, group and session.
struct ProcessStat
{
    QString name;
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
    qint64 session = 0;
};

std::optional<ProcessStat> processStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 4 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStat{QString::fromLocal8Bit(text.mid(open + 1, close - open - 1)), fields[0].at(0),
                       fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()};
}

// A process's command line as the system shows it, every byte of its area.
QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first word of a process's command line.
QString firstArgument(qint64 pid)
{
    return QString::fromLocal8Bit(commandLine(pid).split('\0').value(0));
}

QString executableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// Whether a process holds the list of started programs in a memory file.
bool holdsListInMemoryFile(qint64 pid)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList descriptors = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(descriptors.begin(), descriptors.end(), [&folder](const QString &descriptor) {
        const QByteArray link = QFile::encodeName(folder + u'/' + descriptor);
        char target[PATH_MAX] = {};
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        return length > 0 && std::strstr(target, "memfd:tessiv-started-programs") != nullptr;
    });
}

// What `pidof name` lists.
QList<qint64> pidof(const QString &name)
{
    QProcess pidof;
    pidof.start(QStringLiteral("pidof"), {name});
    QList<qint64> listed;
    if (!pidof.waitForFinished(10000))
        return listed;
    for (const QByteArray &word : pidof.readAllStandardOutput().simplified().split(' ')) {
        if (!word.isEmpty())
            listed.append(word.toLongLong());
    }
    return listed;
}

// In a child between its start and its program: from then on the system answers memfd_create as a
// kernel without memory files would (ENOSYS), for the child and everything it runs.
void withoutMemoryFiles()
{
#if defined(__x86_64__)
    constexpr __u32 kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArchitecture = AUDIT_ARCH_AARCH64;
#endif
    struct sock_filter filter[] = {
#if defined(__x86_64__) || defined(__aarch64__)
        // Calls of another architecture's numbering are let through.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(126);
}

// The watchers among the run's living processes: the program's children named tessiv-watcher.
QList<qint64> watchersOf(const SignalledRun &run)
{
    QList<qint64> watchers;
    for (const qint64 pid : run.mark.living()) {
        const std::optional<ProcessStat> stat = processStat(pid);
        if (stat && stat->name == QLatin1String("tessiv-watcher") && stat->parent == run.child.processId())
            watchers.append(pid);
    }
    return watchers;
}

// The leaders of the run's tool groups: its living processes that lead a group, but the program
// and its watcher.
QList<qint64> groupLeadersOf(const SignalledRun &run)
{
    const QList<qint64> watchers = watchersOf(run);
    QList<qint64> leaders;
    for (const qint64 pid : run.mark.living()) {
        const std::optional<ProcessStat> stat = processStat(pid);
        if (stat && stat->group == pid && pid != run.child.processId() && !watchers.contains(pid))
            leaders.append(pid);
    }
    return leaders;
}

// Whether process `pid` is gone for good: ended and reaped, not a zombie.
bool reaped(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// The signals whose default action ends a process are the system's own: for every signal, a
// process left with the default action is sent it, and ends by it exactly when endsByDefault says
// so (the others stop it, continue it or are ignored). And the program takes every one of them by
// one of its two ends, none left to its default: the faults by the crash handler, SIGPIPE ignored,
// every other one (but SIGKILL, which no program can take) by the termination signals' handler.
TEST(ProgramEndSignals, TheEndingSignalsAreTheSystemsAndTheProgramTakesEachByOneOfItsEnds)
{
    int ending = 0;
    ProgramEnd::forEachSignal([&ending](int signalNumber) {
        SCOPED_TRACE(signalName(signalNumber).toStdString());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only async-signal-safe calls in the child of a process with threads; no core file.
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            struct sigaction defaultAction = {};
            defaultAction.sa_handler = SIG_DFL;
            ::sigaction(signalNumber, &defaultAction, nullptr);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signalNumber);
            ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            ::raise(signalNumber);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        if (WIFSTOPPED(status)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            EXPECT_FALSE(ProgramEnd::endsByDefault(signalNumber)) << "it stops a process";
            return;
        }
        const bool ended = WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
        EXPECT_EQ(ProgramEnd::endsByDefault(signalNumber), ended);
        ending += ended ? 1 : 0;
    });
    // 1 to 31 but the eight that stop, continue or are ignored, and every real-time signal.
    EXPECT_EQ(ending, 31 - 8 + (SIGRTMAX - SIGRTMIN + 1));

    struct Saved
    {
        int signalNumber;
        struct sigaction action;
    };
    std::vector<Saved> saved;
    ProgramEnd::forEachSignal([&saved](int signalNumber) {
        Saved one{signalNumber, {}};
        if (::sigaction(signalNumber, nullptr, &one.action) == 0)
            saved.push_back(one);
    });
    const std::terminate_handler terminate = std::get_terminate();
    const auto restore = qScopeGuard([&saved, terminate] {
        for (const Saved &one : saved)
            ::sigaction(one.signalNumber, &one.action, nullptr);
        std::set_terminate(terminate);
    });
    TerminationSignals::install();
    UncaughtExceptionHandler::installUncaughtExceptionHandler();
    ProgramEnd::forEachSignal([](int signalNumber) {
        if (!ProgramEnd::endsByDefault(signalNumber) || signalNumber == SIGKILL)
            return;
        SCOPED_TRACE(signalName(signalNumber).toStdString());
        struct sigaction action = {};
        ASSERT_EQ(::sigaction(signalNumber, nullptr, &action), 0);
        if (signalNumber == SIGPIPE)
            EXPECT_EQ(action.sa_handler, SIG_IGN);
        else if (ProgramEnd::isFault(signalNumber))
            EXPECT_EQ(action.sa_handler, &handleFatalSignal) << "not the crash handler's";
        else
            EXPECT_TRUE(action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN
                        && action.sa_handler != &handleFatalSignal)
                << "not the termination signals' handler";
    });
}

// Whatever signal ends the program, nothing it started outlives it: its tools and scripts run in
// process groups of their own, which no signal to the program reaches. One row for every signal
// whose default action ends a process (the system's own numbering, so that no signal is left out),
// two back-to-back signals, and SIGKILL, each during a launch with stuck tools:
// - a signal a person, a terminal, a limit or a supervisor sends ends it as a close does, its
//   tools given their polite signal and a grace, with the status 128 + the signal; a second one
//   sent a moment after the first was taken ends it at once, with the same status, killing every
//   tool's group first;
// - a fault (SIGABRT, SIGSEGV, SIGSYS, SIGTRAP, ...) is a crash: reported, its tools killed
//   before, the program ended by the signal itself;
// - SIGKILL, which the program cannot see: its watcher kills the tools once it is gone;
// - SIGPIPE is ignored (a write to a closed pipe fails instead): the program runs on, and a
//   SIGTERM after it ends the program as it does alone.
// None of the launch's processes is left 2 s after the program is gone. The rows run a few at a
// time, each its own program.
TEST(SignalledLaunch, NothingOutlivesTheProgramWhateverSignalEndsIt)
{
    struct Case
    {
        int signalNumber;
        int times;
    };
    std::vector<Case> cases;
    ProgramEnd::forEachSignal([&cases](int signalNumber) {
        if (ProgramEnd::endsByDefault(signalNumber))
            cases.push_back({signalNumber, 1});
    });
    cases.push_back({SIGTERM, 2});
    cases.push_back({SIGINT, 2});

    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < cases.size(); first += kAtOnce) {
        const size_t count = std::min(cases.size(), first + kAtOnce) - first;
        std::vector<std::unique_ptr<SignalledRun>> runs;
        ASSERT_NO_FATAL_FAILURE(startSignalledRuns(std::vector<QProcessEnvironment>(count), runs));
        for (size_t k = 0; k < count; ++k) {
            ASSERT_TRUE(sendInTurn(*runs[k], std::vector<int>(size_t(cases[first + k].times), cases[first + k].signalNumber)))
                << "the first signal was never taken";
        }
        for (size_t k = 0; k < count; ++k) {
            const Case &c = cases[first + k];
            const int signalNumber = c.signalNumber;
            SCOPED_TRACE(QStringLiteral("%1 x%2").arg(signalName(signalNumber)).arg(c.times).toStdString());
            QProcess &child = runs[k]->child;
            if (signalNumber == SIGPIPE) {
                EXPECT_FALSE(waitForEnd(child, 1000)) << "SIGPIPE ended the program";
                ::kill(pid_t(child.processId()), SIGTERM);
            }
            // A crash report's wait is bounded by 12 s, a close's waits by far less.
            ASSERT_TRUE(waitForEnd(child, 60000)) << "the signal did not end the program; where its threads wait:\n"
                                                  << threadStacksOf(child.processId()).toStdString();
            if (signalNumber == SIGKILL || ProgramEnd::isFault(signalNumber)) {
                EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "not ended by the signal";
                EXPECT_EQ(child.exitCode(), signalNumber) << "ended by another signal";
            } else {
                EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
                EXPECT_EQ(child.exitCode(), 128 + (signalNumber == SIGPIPE ? SIGTERM : signalNumber));
            }
            EXPECT_EQ(runs[k]->mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
        }
    }
}

// A program started with the hang-up ignored (nohup) keeps it ignored: two HUPs leave the launch
// running; a TERM then ends it as ever, with nothing of it left.
TEST(SignalledLaunch, AHangUpIgnoredAtTheStartStaysIgnored)
{
    SignalledRun run;
    run.child.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(kAskedEndVariable), run.askedEnd);
    environment.insert(QString::fromLatin1(kBoundNoteVariable), run.boundNote);
    ASSERT_NO_FATAL_FAILURE(startHalf(run.child, kSignalledLaunchVariable, run.toolLog,
                                      "SignalledLaunch.RunsUntilASignalEndsIt", [] { return true; }, environment));
    ASSERT_TRUE(waitUntil([&run] { return launchWaits(run.toolLog, run.mark) || run.child.state() != QProcess::Running; },
                          kLaunchStartMs));
    ASSERT_EQ(run.child.state(), QProcess::Running) << run.child.readAll().toStdString();
    const auto pid = pid_t(run.child.processId());
    ::kill(pid, SIGHUP);
    EXPECT_FALSE(waitForEnd(run.child, 1000)) << "the first HUP ended the program";
    ::kill(pid, SIGHUP);
    EXPECT_FALSE(waitForEnd(run.child, 1000)) << "the second HUP ended the program";
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(waitForEnd(run.child, 60000)) << "TERM did not end the program; where its threads wait:\n"
                                              << threadStacksOf(run.child.processId()).toStdString();
    EXPECT_EQ(run.child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.child.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(run.mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
}

// A tool group whose leader ended first is not forgotten: a run ends with its whole group whatever
// became of its leader, and the group stays listed until nothing of it is left, so that the
// program's end, however it comes, still ends it. During a launch with stuck tools (each deaf to
// SIGTERM, with a child of its own), the leaders of its tool groups are ended first (SIGTERM, as a
// service manager's stop sends it to every process; SIGKILL, as the out-of-memory killer's), then
// the program (SIGKILL, or its window closed); or every process of the run gets SIGTERM at once
// (the program ends by it), also with SIGKILL to the program right after. Nothing of the launch is
// left.
TEST(SignalledLaunch, NothingOutlivesTheProgramWhenItsGroupsLeadersEndedFirst)
{
    enum class First { Leaders, EveryProcess };
    enum class Then { Nothing, Kill, Close };
    struct Case
    {
        const char *name;
        First first;
        int signalNumber;
        Then then;
    };
    const Case cases[] = {{"leaders TERM, then the program KILL", First::Leaders, SIGTERM, Then::Kill},
                          {"leaders TERM, then the window closed", First::Leaders, SIGTERM, Then::Close},
                          {"leaders KILL, then the program KILL", First::Leaders, SIGKILL, Then::Kill},
                          {"leaders KILL, then the window closed", First::Leaders, SIGKILL, Then::Close},
                          {"every process TERM", First::EveryProcess, SIGTERM, Then::Nothing},
                          {"every process TERM, then the program KILL", First::EveryProcess, SIGTERM, Then::Kill}};
    constexpr size_t kCases = std::size(cases);

    std::vector<std::unique_ptr<SignalledRun>> runs;
    ASSERT_NO_FATAL_FAILURE(startSignalledRuns(std::vector<QProcessEnvironment>(kCases), runs));
    for (size_t k = 0; k < kCases; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.name);
        SignalledRun &run = *runs[k];
        const auto program = pid_t(run.child.processId());
        if (c.first == First::Leaders) {
            const QList<qint64> leaders = groupLeadersOf(run);
            ASSERT_FALSE(leaders.isEmpty()) << "no tool group";
            // A group with more than its leader: the stuck tool's child at least.
            const QList<qint64> living = run.mark.living();
            ASSERT_TRUE(std::any_of(living.begin(), living.end(), [&leaders](qint64 pid) {
                const std::optional<ProcessStat> stat = processStat(pid);
                return stat && stat->group != pid && leaders.contains(stat->group);
            })) << "no group with members beside its leader";
            // The leaders the signal ends: all of them for SIGKILL; for SIGTERM the shells (a stuck
            // tool that leads its group is deaf to it).
            QList<qint64> ending;
            for (const qint64 leader : leaders) {
                const std::optional<ProcessStat> stat = processStat(leader);
                if (stat && (c.signalNumber == SIGKILL || stat->name == QLatin1String("sh")))
                    ending.append(leader);
            }
            ASSERT_FALSE(ending.isEmpty()) << "no group leader that the signal ends";
            for (const qint64 leader : leaders)
                ::kill(pid_t(leader), c.signalNumber);
            // Gone, and reaped by the runs that started them; then a moment for those runs to
            // return, which is when a run that forgets its group would unlist it.
            EXPECT_TRUE(waitUntil([&ending] { return std::all_of(ending.begin(), ending.end(), reaped); }, 10000))
                << "the leaders did not end";
            QThread::msleep(300);
        } else {
            for (const qint64 pid : run.mark.living())
                ::kill(pid_t(pid), c.signalNumber);
        }
        if (c.then == Then::Kill)
            ::kill(program, SIGKILL);
        else if (c.then == Then::Close)
            run.ask(AskedEnd::kClose);
    }
    for (size_t k = 0; k < kCases; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.name);
        QProcess &child = runs[k]->child;
        ASSERT_TRUE(waitForEnd(child, 60000)) << "the program did not end; where its threads wait:\n"
                                              << threadStacksOf(child.processId()).toStdString();
        if (c.then == Then::Kill) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(child.exitCode(), SIGKILL);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), c.then == Then::Close ? 0 : 128 + c.signalNumber);
        }
        const QList<qint64> left = runs[k]->mark.livingAfterKills();
        EXPECT_EQ(left, QList<qint64>{}) << "processes of the launch left running";
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

namespace {

// How a run's watcher is had: the watcher program, the program's own executable started as the
// watcher, or a fork (memory files refused to the program, so the list cannot be shared).
enum class Watcher { Program, OwnExecutable, Forked };

// Starts a signalled run for each of `watchers`, its watcher had so, and started by its bare name
// from the folder its `nameFolders` entry names (none: by its path).
void startRunsWatchedBy(const std::vector<Watcher> &watchers, const std::vector<QString> &nameFolders,
                        std::vector<std::unique_ptr<SignalledRun>> &runs)
{
    std::vector<QProcessEnvironment> added;
    for (const Watcher watcher : watchers) {
        QProcessEnvironment environment;
        if (watcher != Watcher::Program)
            environment.insert(QString::fromLatin1(kWatcherProgramVariable), QString());
        added.push_back(environment);
    }
    ASSERT_NO_FATAL_FAILURE(startSignalledRuns(added, runs, [&](size_t k, SignalledRun &run) {
        if (watchers[k] == Watcher::Forked)
            run.child.setChildProcessModifier(withoutMemoryFiles);
        run.nameFolder = nameFolders[k];
    }));
}

} // namespace

// The watcher is not taken by a kill of the program's name, however it is had and however the
// program was started: by its path, or by its bare name through PATH, as a shell starts it, whose
// command line is then `tessiv` alone, too short for the watcher's name. The watcher program has a
// command line, name and executable of its own. Without it, the program's own executable is started
// as the watcher, under a command line and name of its own; without a memory file for the list
// (memfd_create refused to the program), the watcher is a fork, with a name of its own and the
// watcher's name over the program's command line where it fits, else none. pidof given the
// program's name (and, for the watcher program, its path) lists the program, not the watcher, and
// SIGKILL to what it lists (of this run) leaves nothing of the launch: the watcher ends what the
// program started. A watcher started as a program and killed alone is reaped (no zombie) and
// started again, and the program stays watched.
TEST(SignalledLaunch, TheWatcherIsNotTakenByAKillOfTheProgramsName)
{
    struct Case
    {
        const char *name;
        Watcher watcher;
        bool byBareName;
    };
    const Case cases[] = {
        {"the watcher program, the program started by its path", Watcher::Program, false},
        {"the watcher program, the program started by its bare name", Watcher::Program, true},
        {"the program's own executable, the program started by its path", Watcher::OwnExecutable, false},
        {"the program's own executable, the program started by its bare name", Watcher::OwnExecutable, true},
        {"the forked watcher, the program started by its path", Watcher::Forked, false},
        {"the forked watcher, the program started by its bare name", Watcher::Forked, true}};
    QTemporaryDir nameFolder;
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), nameFolder.filePath(QStringLiteral("tessiv"))));
    std::vector<Watcher> watchers;
    std::vector<QString> nameFolders;
    for (const Case &c : cases) {
        watchers.push_back(c.watcher);
        nameFolders.push_back(c.byBareName ? nameFolder.path() : QString());
    }
    std::vector<std::unique_ptr<SignalledRun>> runs;
    ASSERT_NO_FATAL_FAILURE(startRunsWatchedBy(watchers, nameFolders, runs));

    // One row: the watcher, killed alone when it was started as a program, then what pidof lists
    // of the run killed. A row that fails leaves the others to run.
    const auto check = [](const Case &c, SignalledRun &run) {
        const qint64 program = run.child.processId();
        const QString path = executableOf(program);
        const QString name = c.byBareName ? QStringLiteral("tessiv") : QFileInfo(path).fileName();
        const bool started = c.watcher != Watcher::Forked;
        QList<qint64> watchers = watchersOf(run);
        ASSERT_EQ(watchers.size(), 1) << "no watcher, or more than one";

        // The row is what it names: the program's command line, the list's memory, the watcher's
        // executable, and a command line of the watcher's own unless it was forked.
        if (c.byBareName) {
            EXPECT_EQ(commandLine(program), QByteArray("tessiv", 7));
        }
        EXPECT_EQ(holdsListInMemoryFile(program), started);
        EXPECT_EQ(executableOf(watchers.front()) == path, c.watcher != Watcher::Program);
        EXPECT_EQ(commandLine(watchers.front()).size() == commandLine(program).size(), !started);
        if (started) {
            const qint64 killed = watchers.front();
            ::kill(pid_t(killed), SIGKILL);
            EXPECT_TRUE(waitUntil([killed] { return reaped(killed); }, 10000)) << "the killed watcher was not reaped";
            ASSERT_TRUE(waitUntil([&] {
                watchers = watchersOf(run);
                return watchers.size() == 1 && watchers.front() != killed;
            }, 10000)) << "no watcher was started again";
        }
        const qint64 watcher = watchers.front();
        EXPECT_EQ(firstArgument(watcher), c.byBareName && !started ? QString() : QStringLiteral("tessiv-watcher"));

        // pidof lists every process of that name (this test's own among them, the other rows', and
        // a child of the program's between its start and its program): of this run, the program,
        // not the watcher. By the path, it lists whatever runs the program's executable.
        if (c.watcher == Watcher::Program) {
            const QList<qint64> byPath = pidof(path);
            EXPECT_TRUE(byPath.contains(program)) << "the program not listed by its path";
            EXPECT_FALSE(byPath.contains(watcher)) << "the watcher listed by the program's path";
        }
        const QList<qint64> living = run.mark.living();
        QList<qint64> named;
        for (const qint64 pid : pidof(name)) {
            if (living.contains(pid))
                named.append(pid);
        }
        EXPECT_TRUE(named.contains(program)) << "the program not listed";
        EXPECT_FALSE(named.contains(watcher)) << "the watcher listed";

        for (const qint64 pid : named)
            ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(waitForEnd(run.child, 60000));
        EXPECT_EQ(run.mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        SignalledRun &run = *runs[k];
        check(cases[k], run);
        for (const qint64 pid : run.mark.living())
            ::kill(pid_t(pid), SIGKILL);
    }
}

namespace {

// Reads a small /proc file of a process whole, raw and at once; empty once it has gone.
QByteArray procFile(const char *pid, const char *file)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/%s", pid, file);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? QByteArray(text, int(n)) : QByteArray();
}

// Scans every process of the system, as fast as it can on a thread of its own, from its making to
// stop(): each one whose command line's first word is tessiv-watcher (a process started as the
// watcher) must bear the watcher's name. The command line is read first, the name after it, so
// that both are of the same program (a process runs a new program only forwards).
class WatcherNameScan
{
public:
    WatcherNameScan() : m_thread([this] { scan(); }) {}
    ~WatcherNameScan() { stop(); }
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // "<pid> <name>" for each process started as the watcher and seen with another name.
    QStringList misnamed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_misnamed;
    }
    int rounds() const { return m_rounds.load(); }

private:
    void scan()
    {
        static const QByteArray kName = QByteArray(StartedList::kWatcherName);
        while (!m_done) {
            DIR *proc = ::opendir("/proc");
            if (!proc)
                return;
            while (const dirent *entry = ::readdir(proc)) {
                if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                    continue;
                const QByteArray commandLine = procFile(entry->d_name, "cmdline");
                if (commandLine.left(commandLine.indexOf('\0')) != kName)
                    continue;
                const QByteArray name = procFile(entry->d_name, "comm").trimmed();
                if (!name.isEmpty() && name != kName) {
                    QMutexLocker lock(&m_mutex);
                    m_misnamed.append(QString::fromLatin1(entry->d_name) + u' ' + QString::fromLocal8Bit(name));
                }
            }
            ::closedir(proc);
            ++m_rounds;
        }
    }

    std::atomic<bool> m_done{false};
    std::atomic<int> m_rounds{0};
    mutable QMutex m_mutex;
    QStringList m_misnamed;
    std::thread m_thread;
};

// The children of `parent` whose command line's first word is tessiv-watcher (living or not yet
// reaped), found from their parent at once, whatever their name.
QList<qint64> startedAsWatcher(qint64 parent)
{
    QList<qint64> found;
    DIR *proc = ::opendir("/proc");
    while (const dirent *entry = proc ? ::readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::optional<ProcessStat> stat = processStat(QByteArray(entry->d_name).toLongLong());
        const QByteArray commandLine = procFile(entry->d_name, "cmdline");
        if (stat && stat->parent == parent && stat->state != 'Z'
            && commandLine.left(commandLine.indexOf('\0')) == StartedList::kWatcherName)
            found.append(QByteArray(entry->d_name).toLongLong());
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// What `killall -9 NAME` does to the program and its children: SIGKILL to each whose name is NAME
// at this instant (a kill of the name across the system would reach the other tests' programs).
void killByName(qint64 program, const QString &name)
{
    QList<qint64> run = {program};
    DIR *proc = ::opendir("/proc");
    while (const dirent *entry = proc ? ::readdir(proc) : nullptr) {
        const std::optional<ProcessStat> stat = processStat(QByteArray(entry->d_name).toLongLong());
        if (stat && stat->parent == program)
            run.append(QByteArray(entry->d_name).toLongLong());
    }
    if (proc)
        ::closedir(proc);
    for (const qint64 pid : run) {
        const std::optional<ProcessStat> stat = processStat(pid);
        if (stat && stat->name == name)
            ::kill(pid_t(pid), SIGKILL);
    }
}

} // namespace

// The watcher bears its name from its first instant, however it is had, so that nothing that kills
// the program's name takes it, even at its start. The program runs from a file named tessiv (as
// the real one does), so that an executable that names itself only once running would be seen as
// tessiv. A scan of every process's name runs from before the programs start to after their
// watchers' restarts: no process started as the watcher is ever seen named otherwise. Then, right
// after a restart, the clean-up `killall -9 tessiv-watcher; killall -9 tessiv` (the watcher
// killed, and the program as soon as it has started the watcher again) leaves nothing of the launch:
// the watcher started again was not taken by the program's name, and ended what the program started.
TEST(SignalledLaunch, TheWatcherBearsItsNameFromItsFirstInstant)
{
    struct Case
    {
        const char *name;
        Watcher watcher;
    };
    const Case cases[] = {{"the watcher program", Watcher::Program},
                          {"the program's own executable", Watcher::OwnExecutable},
                          {"the forked watcher", Watcher::Forked}};
    // A file named tessiv that is this executable: a link of it beside it, or a copy.
    QTemporaryDir nameFolder(QStringLiteral(TESSIV_BINARY_DIR "/program-name-XXXXXX"));
    ASSERT_TRUE(nameFolder.isValid());
    const QString program = nameFolder.filePath(QStringLiteral("tessiv"));
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData())
        != 0) {
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    }
    std::vector<Watcher> watchers;
    for (const Case &c : cases)
        watchers.push_back(c.watcher);
    WatcherNameScan scan;
    std::vector<std::unique_ptr<SignalledRun>> runs;
    ASSERT_NO_FATAL_FAILURE(startRunsWatchedBy(watchers, std::vector<QString>(watchers.size(), nameFolder.path()), runs));

    // A new watcher of the run's program, other than `old`, found as soon as it is started.
    const auto nextWatcher = [](const SignalledRun &run, const QList<qint64> &old) {
        qint64 next = 0;
        waitUntil([&] {
            for (const qint64 pid : startedAsWatcher(run.child.processId())) {
                if (!old.contains(pid))
                    next = pid;
            }
            return next != 0;
        }, 30000);
        return next;
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        SignalledRun &run = *runs[k];
        const qint64 pid = run.child.processId();
        ASSERT_EQ(processStat(pid)->name, QStringLiteral("tessiv"));
        const QList<qint64> first = watchersOf(run);
        ASSERT_EQ(first.size(), 1) << "no watcher, or more than one";
        if (cases[k].watcher == Watcher::Forked) {
            // Not started again once killed: the scan of its start, and the program's kill.
            ::kill(pid_t(pid), SIGKILL);
            ASSERT_TRUE(waitForEnd(run.child, 60000));
            EXPECT_EQ(run.mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
            continue;
        }
        // Killed alone, started again; then the clean-up, right after that restart.
        ::kill(pid_t(first.front()), SIGKILL);
        const qint64 second = nextWatcher(run, first);
        ASSERT_NE(second, 0) << "no watcher was started again";
        ASSERT_TRUE(waitUntil([&] { return watchersOf(run) == QList<qint64>{second}; }, 30000))
            << "the watcher started again never bore its name";
        killByName(pid, QStringLiteral("tessiv-watcher"));
        const qint64 third = nextWatcher(run, {first.front(), second});
        killByName(pid, QStringLiteral("tessiv"));
        ASSERT_NE(third, 0) << "no watcher was started again after the clean-up's first kill";
        ASSERT_TRUE(waitForEnd(run.child, 60000));
        EXPECT_EQ(run.mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
    }
    scan.stop();
    EXPECT_GT(scan.rounds(), 0);
    EXPECT_TRUE(scan.misnamed().isEmpty()) << "processes started as the watcher, seen under another name (id, name): "
                                           << scan.misnamed().join(", ").toStdString();
    for (const std::unique_ptr<SignalledRun> &run : runs) {
        for (const qint64 pid : run->mark.living())
            ::kill(pid_t(pid), SIGKILL);
    }
}

// A watcher that a signal ends as soon as it starts (a watcher program that crashes) is started
// again a few times, not for the program's whole life: the program says so on its console and
// runs on, its launch waiting, until a TERM ends it as ever.
TEST(SignalledLaunch, AWatcherThatCrashesAsItStartsIsStartedAgainAFewTimes)
{
    QTemporaryDir dir;
    const QString starts = dir.filePath(QStringLiteral("starts"));
    const QString crashing = dir.filePath(QStringLiteral("crashing-watcher"));
    {
        QFile script(crashing);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho started >>'%1'\nkill -s KILL $$\n").arg(starts).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(crashing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment added;
    added.insert(QString::fromLatin1(kWatcherProgramVariable), crashing);
    std::vector<std::unique_ptr<SignalledRun>> runs;
    ASSERT_NO_FATAL_FAILURE(startSignalledRuns({added}, runs));
    QProcess &child = runs.front()->child;

    const QByteArray line = "the watcher was ended by a signal as soon as it started, 3 times in a row";
    QByteArray output;
    EXPECT_TRUE(waitUntil([&] {
        output += child.readAll();
        return output.contains(line) || child.state() != QProcess::Running;
    }, 20000)) << output.toStdString();
    ASSERT_TRUE(output.contains(line)) << output.toStdString();
    // The first start and the two after it; none once the line was said.
    const auto startsSoFar = [&starts] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    EXPECT_EQ(startsSoFar(), 3);
    EXPECT_FALSE(waitForEnd(child, 1000)) << "the program ended with its watcher";
    EXPECT_EQ(startsSoFar(), 3) << "the watcher was started again after the line";

    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(waitForEnd(child, 60000));
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
    const QList<qint64> left = runs.front()->mark.livingAfterKills();
    EXPECT_EQ(left, QList<qint64>{}) << "processes of the launch left running";
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}

// Every end is bounded, whichever step of it waits for good. An end asked for by a signal: the last
// steps, an event loop that no longer turns (also with every signal masked on the main thread), a
// static destructor at exit; one SIGTERM during a launch with stuck tools ends the program with
// 128 + SIGTERM once the end's bound has passed, and so do two sent at once (one request reaching
// the program twice, as a service manager's stop does under scripts/run); a second SIGTERM, sent
// once it is a second request, still ends it at once (its bound never passes), even when the main
// thread masks every signal. The ends the program takes without a signal are bounded the same: its window closed, a quit, and exit(1) on the main
// thread (a library's, as Qt's X connection's), whose last steps or static destructor wait for
// good, end with their own status (0, and 1 for the exit) once the bound has passed. A crash whose
// report waits for good (on the loader's lock, held by a library loading): a fault sent from
// outside, an exception no one catches, and a fault while an end waits for good, end the program
// by the fault (SIGABRT for the exception) once the crash's bound has passed, and the console
// hears of each crash all the same. Each row's stuck
// step holds its end until the bound, not a moment less: the program notes when it armed its bound
// and when the bound passed and ended it, on its own clock, which a busy machine does not make
// late as it does the test's sight of the end. Nothing of the launch is left.
TEST(SignalledLaunch, EveryEndIsBoundedWhicheverStepWaits)
{
    struct Case
    {
        QString stuck;
        // Sent in turn, each once the one before was taken; none for an end the launch is asked
        // for (the exception among them).
        std::vector<int> signalNumbers;
        // An end the launch takes of its own (AskedEnd), asked for once every launch waits;
        // empty for the signals'.
        QString asked;
        // Ended by the bound (not before it), or at once.
        bool byTheBound = true;
        // The signals sent as one request, each as soon as the one before was taken.
        bool oneRequest = false;
    };
    const Case cases[] = {{StuckEnd::kLastSteps, {SIGTERM}, {}},
                          {StuckEnd::kEventLoop, {SIGTERM}, {}},
                          {StuckEnd::kEventLoopMasked, {SIGTERM}, {}},
                          {StuckEnd::kStaticDestructor, {SIGTERM}, {}},
                          {StuckEnd::kEventLoopMasked, {SIGTERM, SIGTERM}, {}, true, true},
                          {StuckEnd::kEventLoopMasked, {SIGTERM, SIGTERM}, {}, false},
                          {StuckEnd::kLastSteps, {SIGTERM, SIGTERM}, {}, false},
                          {StuckEnd::kLastSteps, {}, AskedEnd::kClose},
                          {StuckEnd::kLastSteps, {}, AskedEnd::kQuit},
                          {StuckEnd::kLastSteps, {}, AskedEnd::kExit},
                          {StuckEnd::kStaticDestructor, {}, AskedEnd::kClose},
                          {StuckEnd::kLoader, {SIGSEGV}, {}},
                          {StuckEnd::kLoader, {SIGABRT}, {}},
                          {StuckEnd::kLoader, {}, AskedEnd::kException},
                          {StuckEnd::kLastStepsAndLoader, {SIGTERM, SIGSEGV}, {}}};
    constexpr size_t kCases = std::size(cases);
    // The bound's thread ends the program as soon as the bound has passed; the margin is what a
    // busy machine takes to wake that thread once its wait is over.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long long kMarginMs = 6000;
#else
    constexpr long long kMarginMs = 2500;
#endif

    std::vector<QProcessEnvironment> added(kCases);
    for (size_t k = 0; k < kCases; ++k)
        added[k].insert(QString::fromLatin1(kStuckEndVariable), cases[k].stuck);
    std::vector<std::unique_ptr<SignalledRun>> runs;
    ASSERT_NO_FATAL_FAILURE(startSignalledRuns(added, runs));
    // Each stuck step in place (the main thread stops turning, the loader is held, once the launch
    // waits): a signal that came before would find an end that does not wait.
    for (const std::unique_ptr<SignalledRun> &run : runs) {
        ASSERT_TRUE(waitUntil([&run] { return QFile::exists(run->stuckNote) || run->child.state() != QProcess::Running; },
                              kLaunchStartMs));
        ASSERT_TRUE(QFile::exists(run->stuckNote)) << run->child.readAll().toStdString();
    }
    for (size_t k = 0; k < kCases; ++k) {
        if (!cases[k].asked.isEmpty())
            runs[k]->ask(cases[k].asked);
        ASSERT_TRUE(sendInTurn(*runs[k], cases[k].signalNumbers, cases[k].oneRequest))
            << "the signal before was never taken";
    }
    QElapsedTimer waited;
    waited.start();
    for (size_t k = 0; k < kCases; ++k) {
        const Case &c = cases[k];
        QStringList sent;
        for (const int signalNumber : c.signalNumbers)
            sent.append(signalName(signalNumber));
        if (!c.asked.isEmpty())
            sent.append(c.asked);
        SCOPED_TRACE(QStringLiteral("%1, %2%3")
                         .arg(c.stuck, sent.isEmpty() ? QStringLiteral("no signal") : sent.join(QLatin1Char(' ')),
                              c.oneRequest ? QStringLiteral(" as one request") : QString())
                         .toStdString());
        QProcess &child = runs[k]->child;
        const bool ended = waitForEnd(child, int(std::max<qint64>(0, 90000 - waited.elapsed())));
        EXPECT_TRUE(ended) << "the program did not end; where its threads wait:\n"
                           << threadStacksOf(child.processId()).toStdString();
        if (!ended)
            continue;
        // A crash ends the program by its fault, whatever was asked before; the exception's is
        // SIGABRT.
        int fault = c.asked == AskedEnd::kException ? SIGABRT : 0;
        for (const int signalNumber : c.signalNumbers)
            fault = ProgramEnd::isFault(signalNumber) ? signalNumber : fault;
        if (fault != 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "not ended by the fault";
            EXPECT_EQ(child.exitCode(), fault);
            // The console heard of the crash, however its report waited.
            const QByteArray said = c.asked == AskedEnd::kException
                ? QByteArray("Tessiv: uncaught exception std::runtime_error: no one catches this\n")
                : "Tessiv: fatal signal " + QByteArray::number(fault) + '\n';
            EXPECT_TRUE(child.readAll().contains(said)) << "the console did not hear of the crash";
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
            const int status = c.asked == AskedEnd::kExit ? 1 : c.asked.isEmpty() ? 128 + c.signalNumbers.front() : 0;
            EXPECT_EQ(child.exitCode(), status);
        }
        EXPECT_EQ(runs[k]->mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
        // Measured by the program's own clock: when the bound's thread armed the bound, and when
        // it ended the program by it (a test on a busy machine sees an end seconds later).
        const BoundNote noted = boundNoted(runs[k]->boundNote);
        if (!c.byTheBound) {
            // The second signal ends the program at once: its bound never passed.
            EXPECT_EQ(noted.passedAtMs, -1) << "the second signal did not end the program at once";
            continue;
        }
        EXPECT_FALSE(noted.armings.isEmpty()) << "the end's bound was never armed";
        EXPECT_GE(noted.passedAtMs, 0) << "ended before its bound, not by it: the stuck step did not hold it";
        if (noted.armings.isEmpty() || noted.passedAtMs < 0)
            continue;
        const BoundArming arming = noted.armings.back();
        const long long afterArmingMs = noted.passedAtMs - arming.armedAtMs;
        EXPECT_GE(afterArmingMs, arming.boundMs) << "ended before its bound";
        EXPECT_LT(afterArmingMs, arming.boundMs + kMarginMs) << "the end waited past its bound";
    }
}

// The X server going away (a logout, a closed remote session, the virtual server killed): Qt's X
// connection ends the program with exit(1) from wherever its event loop was. That exit takes the
// program's last steps first: every tool and script ends with its group, the fans are given back
// (a restore under its own short limit), and no part of the exit waits on a script (the fan
// script's thread among them, whose limit is 20 s). A camera filming meanwhile stops before the
// exit destroys what it films from: the exit is no crash. Nothing of the program is left.
TEST(DisplayGoneDuringLaunch, NothingOutlivesTheProgramAndItsExitWaitsOnNoScript)
{
    struct Case
    {
        const char *name;
        bool fanScript;
        bool camera;
    };
    const Case cases[] = {{"stuck tools", false, false},
                          {"stuck tools and the fan script on a silent SMC", true, false},
                          {"stuck tools and the camera filming", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess server;
        QString error;
        const int display = startXvfb(server, QStringLiteral("1280x800"), &error);
        ASSERT_GE(display, 0) << error.toStdString();
        const auto stopServer = qScopeGuard([&server] { stopXvfb(server); });
        QTemporaryDir dir;
        const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
        const ProcessMark mark;
        QProcessEnvironment added;
        added.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        added.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        if (c.fanScript)
            added.insert(QString::fromLatin1(kFanScriptVariable), QStringLiteral("1"));
        if (c.camera)
            added.insert(QString::fromLatin1(kCameraVariable), QStringLiteral("1"));
        leaveOutLeakCheck(added);
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(startSignalledLaunch(child, toolLog, mark, added));
        if (c.fanScript) {
            ASSERT_TRUE(waitUntil([&mark] { return anyContains(commandLines(mark), QStringLiteral("ScriptToSetFanSpeed.sh")); },
                                  60000))
                << "the fan script did not start";
        }

        ::kill(pid_t(server.processId()), SIGKILL);
        QElapsedTimer sinceKill;
        sinceKill.start();
        bool restored = false;
        while (!child.waitForFinished(20) && sinceKill.elapsed() < 60000)
            restored = restored || anyContains(commandLines(mark), QStringLiteral("ScriptToSetFanSpeed.sh auto"));
        const qint64 endedAfterMs = sinceKill.elapsed();

        ASSERT_EQ(child.state(), QProcess::NotRunning) << "the program outlived its display";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the exit crashed: " << child.readAll().toStdString();
        EXPECT_EQ(child.exitCode(), 1);
        // The fans' restore has a limit of 2 s; the fan script's own, which an exit waiting on it
        // would wait for, is 20 s. The sanitizers slow the program itself, and with their leak
        // check at the exit it took up to 15 s on a busy machine; that check is left out here.
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 kExitBoundMs = 16000;
#else
        constexpr qint64 kExitBoundMs = 8000;
#endif
        EXPECT_LT(endedAfterMs, kExitBoundMs) << "the exit waited on a script";
        if (c.fanScript) {
            EXPECT_TRUE(restored) << "the fans were not given back";
        }
        EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "processes of the launch left running";
    }
}

// The half run as a program of its own: threads that start tools one after another without a
// pause, each ended by its time limit, while the main thread no longer answers, so that only a
// second signal ends the program, whatever moment of a tool's start it finds.
TEST(SignalsWhileToolsStart, RunsUntilTheSecondSignal)
{
    const QString ready = qEnvironmentVariable(kToolsStartingVariable);
    if (ready.isEmpty())
        GTEST_SKIP() << "runs only under SignalsWhileToolsStart.NoToolOutlivesTheProgram";
    TerminationSignals::install();
    for (int i = 0; i < 6; ++i) {
        std::thread([] {
            for (;;)
                ProcessRunner::collect({QStringLiteral("sleep"), {QStringLiteral("60")}, {}}, 0.02);
        }).detach();
    }
    QFile(ready).open(QIODevice::WriteOnly);
    QThread::sleep(120);
    ADD_FAILURE() << "the program outlived the second signal";
}

// Signals 5 ms apart while tools are starting: those within TerminationSignals::kOneRequestMs of
// the first are the same request (the main thread, which no longer answers, does not end the
// program), and the first one after that is a second request, which kills every tool's process
// group and ends the program at once; a group that had only just been made, its program not yet
// running, is among them. Repeated, since each try finds the starts at a moment of its own.
TEST(SignalsWhileToolsStart, NoToolOutlivesTheProgram)
{
    if (!qEnvironmentVariable(kToolsStartingVariable).isEmpty())
        GTEST_SKIP() << "the half runs alone";
    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE(attempt);
        QTemporaryDir dir;
        const QString ready = dir.filePath(QStringLiteral("ready"));
        const ProcessMark mark;
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(startHalf(child, kToolsStartingVariable, ready, "SignalsWhileToolsStart.RunsUntilTheSecondSignal",
                                          [&] { return QFile::exists(ready) && mark.living().size() >= 4; }));
        // Signals sent while one is still pending make one, and those of the first second are one
        // request: a signal every 5 ms until the end, which the first one a second on brings.
        const auto pid = pid_t(child.processId());
        QElapsedTimer signalling;
        signalling.start();
        do
            ::kill(pid, SIGTERM);
        while (!child.waitForFinished(5) && signalling.elapsed() < 10000);

        ASSERT_EQ(child.state(), QProcess::NotRunning) << "the second signal did not end the program";
        EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
        const QList<qint64> left = mark.livingAfterKills();
        for (const qint64 process : left)
            ::kill(pid_t(process), SIGKILL);
        ASSERT_EQ(left, QList<qint64>{}) << "tools left running";
    }
}
