// Closing the main window while system tools hang ends the program at once: at launch, where the
// launch waits on the main thread for tools that ignore SIGTERM (the close comes from the window
// system, on a real X server), and on the HDMI screen, whose display report is read on a worker.
// So do the signals that end a program, one or two of them, and a crash, whatever moment of a
// tool's start they find. No process the program started is left afterwards, and no tool starts
// any more.
#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "app/process_runner.h"
#include "app/termination_signals.h"
#include "exams/ports/hdmi_view_controller.h"
#include "support/exam_service_fixture.h"
#include "support/machine_screen_test_base.h"
#include "support/process_mark.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

const char *kMarkerVariable = "TESSIV_CLOSING_DURING_LAUNCH_MARKER";
const char *kSignalledLaunchVariable = "TESSIV_SIGNALLED_LAUNCH_TOOL_LOG";
const char *kToolsStartingVariable = "TESSIV_TOOLS_STARTING_READY";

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

// The half run as a program of its own: the launch as main() starts it (its crash handler and
// signal handlers installed), waiting for its stuck tools until a signal ends it. It then ends
// with the status the program's main() returns.
TEST(SignalledLaunch, RunsUntilASignalEndsIt)
{
    const QString toolLog = qEnvironmentVariable(kSignalledLaunchVariable);
    if (toolLog.isEmpty())
        GTEST_SKIP() << "runs only under the other SignalledLaunch tests";
    ExamServiceFixture fixture;
    fixture.service().setVersion("1.0.0");
    setUpLaunchWithStuckTools(toolLog);
    TerminationSignals::install();
    std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    const int status = QApplication::exec();
    window.reset();
    std::fflush(nullptr);
    ::_exit(status);
}

namespace {

// Starts the half `filter` of this executable as a program of its own, its `variable` set to
// `value`, and returns once `ready` holds (a minute at most), the half still running.
void startHalf(QProcess &child, const char *variable, const QString &value, const char *filter,
               const std::function<bool()> &ready)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < 60000 && child.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
}

// Starts SignalledLaunch.RunsUntilASignalEndsIt and returns once its launch waits for its stuck
// tools: the program runs, and at least one stuck tool with its child.
void startSignalledLaunch(QProcess &child, const QString &toolLog, const ProcessMark &mark)
{
    ASSERT_NO_FATAL_FAILURE(startHalf(child, kSignalledLaunchVariable, toolLog, "SignalledLaunch.RunsUntilASignalEndsIt",
                                      [&] { return fileHasText(toolLog) && mark.living().size() >= 3; }));
    ASSERT_GE(mark.living().size(), 3) << "the launch's tools did not start";
}

} // namespace

// Each way a signal ends the program leaves none of its tools, which run in process groups of
// their own that no such signal reaches:
// - a signal that ends a program from its terminal or from outside (Ctrl-C, Ctrl-\, the terminal
//   closed, a plain kill) ends it as a close does, its tools given their polite signal and a
//   grace, with the status 128 + the signal;
// - a second one 20 ms later ends it at once, with the same status, and first kills every tool's
//   process group: the stuck tools, deaf to the polite signal, are not left behind;
// - a crash (here SIGABRT, as abort() raises it) ends it by the signal once it is reported, its
//   tools killed before.
TEST(SignalledLaunch, NoToolOutlivesTheProgramWhateverSignalEndsIt)
{
    struct Case
    {
        int signalNumber;
        int times;
        bool crash;
    };
    const Case cases[] = {{SIGHUP, 1, false}, {SIGINT, 1, false}, {SIGQUIT, 1, false}, {SIGTERM, 1, false},
                          {SIGTERM, 2, false}, {SIGINT, 2, false}, {SIGABRT, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x%2").arg(QLatin1String(sigabbrev_np(c.signalNumber))).arg(c.times).toStdString());
        QTemporaryDir dir;
        const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
        const ProcessMark mark;
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(startSignalledLaunch(child, toolLog, mark));
        const auto pid = pid_t(child.processId());
        for (int i = 0; i < c.times; ++i) {
            if (i > 0)
                QThread::msleep(20);
            ::kill(pid, c.signalNumber);
        }

        // A crash report's wait is bounded by 12 s, a close's waits by far less.
        ASSERT_TRUE(child.waitForFinished(60000)) << "the signal did not end the program";
        if (c.crash) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
            EXPECT_EQ(child.exitCode(), 128 + c.signalNumber);
        }
        EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "tools left running";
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

// Signals 5 ms apart while tools are starting: the second kills every tool's process group and
// ends the program at once, and a group that had only just been made, its program not yet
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
        // Signals sent while one is still pending make one: a signal every 5 ms until the end.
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
