// Closing the main window while system tools hang ends the program at once: at launch, where the
// launch waits on the main thread for tools that ignore SIGTERM (the close comes from the window
// system, on a real X server), and on the HDMI screen, whose display report is read on a worker.
// No process the program started is left afterwards, and no tool starts any more.
#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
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
#include <memory>

namespace {

const char *kMarkerVariable = "TESSIV_CLOSING_DURING_LAUNCH_MARKER";
const char *kSecondSignalVariable = "TESSIV_SECOND_SIGNAL_TOOL_LOG";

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

// The half run as a program of its own: the launch as main() starts it, with the signal handlers
// installed, waiting for its stuck tools until the signals end it.
TEST(SecondSignal, DuringTheLaunch)
{
    const QString toolLog = qEnvironmentVariable(kSecondSignalVariable);
    if (toolLog.isEmpty())
        GTEST_SKIP() << "runs only under SecondSignal.EndsTheProgramAtOnceAndKillsEveryToolFirst";
    ExamServiceFixture fixture;
    fixture.service().setVersion("1.0.0");
    setUpLaunchWithStuckTools(toolLog);
    TerminationSignals::install();
    const std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    QApplication::exec();
    ADD_FAILURE() << "the program outlived the second signal";
}

// The first signal ends the program as a close does, and its tools get their polite signal and a
// grace; a second one 20 ms later ends it at once, and first kills every tool's process group:
// the stuck tools, deaf to the polite signal, are not left behind. The status is 128 + the signal.
TEST(SecondSignal, EndsTheProgramAtOnceAndKillsEveryToolFirst)
{
    if (!qEnvironmentVariable(kSecondSignalVariable).isEmpty())
        GTEST_SKIP() << "the half runs alone";
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
        QTemporaryDir dir;
        const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
        const ProcessMark mark;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSecondSignalVariable), toolLog);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondSignal.DuringTheLaunch")});
        ASSERT_TRUE(child.waitForStarted());

        // The program, and at least one stuck tool with its child.
        QElapsedTimer waited;
        waited.start();
        while ((!fileHasText(toolLog) || mark.living().size() < 3) && waited.elapsed() < 60000
               && child.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        ASSERT_GE(mark.living().size(), 3) << "the launch's tools did not start";
        const auto pid = pid_t(child.processId());
        ::kill(pid, signalNumber);
        QThread::msleep(20);
        ::kill(pid, signalNumber);

        ASSERT_TRUE(child.waitForFinished(10000)) << "the second signal did not end the program";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
        EXPECT_EQ(child.exitCode(), 128 + signalNumber);
        EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "tools left running";
    }
}
