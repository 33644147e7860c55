// scripts/run as a person runs it from a terminal: a signal the terminal sends to the script (its
// foreground job) at the program's first moment, or later, is passed on to the program, which ends
// with the signal's status; and whatever ends the script, SIGKILL included, nothing it started is
// left: the program, the exam service, the launch's tools.
#include "support/process_mark.h"
#include "support/qstring_printer.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The marked process running the program's own executable: the program from its exec on.
qint64 programIn(const ProcessMark &mark)
{
    const QString program = QFileInfo(QStringLiteral(TESSIV_BINARY_DIR "/src/tessiv")).canonicalFilePath();
    for (const qint64 pid : mark.living()) {
        // The watcher the program forks runs the same executable under a name of its own.
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == program && name.open(QIODevice::ReadOnly)
            && name.readAll().trimmed() == "tessiv")
            return pid;
    }
    return 0;
}

// The marked processes still alive once `ms` have passed since the script ended, or none sooner.
QList<qint64> livingAfter(const ProcessMark &mark, int ms)
{
    const QDeadlineTimer deadline(ms);
    QList<qint64> ids = mark.living();
    while (!ids.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        ids = mark.living();
    }
    return ids;
}

// Starts scripts/run on what is built as a terminal starts a command: a process group of its own,
// INT and QUIT at their default (a test runner may start this test with them ignored), no core
// files, and HUP ignored when `hangUpIgnored` (as nohup starts it). `environment` is the script's,
// to which this adds what runs the build with the control panel off.
void startRunScript(QProcess &script, QProcessEnvironment environment, bool hangUpIgnored = false)
{
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("TESSIV_RUN_BUILT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TESSIV_BUILD_DIR"), QStringLiteral(TESSIV_BINARY_DIR));
    environment.insert(QStringLiteral("TESSIV_CONTROL_PANEL"), QStringLiteral("0"));
    script.setProcessEnvironment(environment);
    script.setWorkingDirectory(QStringLiteral(TESSIV_SOURCE_DIR));
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.setChildProcessModifier([hangUpIgnored] {
        ::setpgid(0, 0);
        struct sigaction action = {};
        action.sa_handler = SIG_IGN;
        if (hangUpIgnored)
            ::sigaction(SIGHUP, &action, nullptr);
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGQUIT, &action, nullptr);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    script.start(QStringLiteral("bash"), {QStringLiteral("scripts/run")});
}

// The system's environment without a display, so that the script starts its own xvfb-run, and
// with `tmp` as its temporary folder, so that what the run leaves there is seen.
QProcessEnvironment withoutDisplay(const QString &tmp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    return environment;
}

// Whatever is left of a run when a row ends, failed or not: the script let go on should it be
// stopped, every marked process and the script's group killed.
void endWhatIsLeft(QProcess &script, const ProcessMark &mark, pid_t pid)
{
    ::kill(pid, SIGCONT);
    for (const qint64 left : mark.living())
        ::kill(pid_t(left), SIGKILL);
    if (script.state() != QProcess::NotRunning) {
        ::kill(-pid, SIGKILL);
        script.waitForFinished(10000);
    }
}

} // namespace

// Each row starts scripts/run (what is built, on an X server of the test's own, every system tool
// stuck so that the launch waits) as a terminal starts a command: a process group of its own with
// INT and QUIT at their default. Then:
// - a signal to that group, as the terminal sends Ctrl-C, Ctrl-\ or its close (two HUPs), at the
//   moment the program's executable starts (before it can have installed anything), or a little
//   after: the script passes it on once, the program receives it and ends, and the script ends
//   with the shell's status for that signal;
// - SIGKILL to the script alone, or to its whole process group (a shell's `kill -9 %1`), once the
//   launch waits for its tools: the script's watcher ends the program (as SIGTERM does), then the
//   service.
// Nothing the script started is left afterwards.
TEST(RunScript, ASignalAtTheProgramsFirstMomentEndsItAndNothingOutlivesTheScript)
{
    struct Case
    {
        const char *name;
        int signalNumber;
        int times;
        int afterExecMs; // -1: once the launch waits for its tools
        bool toScriptAlone;
    };
    const Case cases[] = {
        {"Ctrl-C at the exec", SIGINT, 1, 0, false},       {"Ctrl-\\ at the exec", SIGQUIT, 1, 0, false},
        {"terminal closed at the exec", SIGHUP, 2, 0, false}, {"Ctrl-C 30 ms after", SIGINT, 1, 30, false},
        {"SIGTERM 300 ms after", SIGTERM, 1, 300, false},    {"SIGKILL of the script", SIGKILL, 1, -1, true},
        {"SIGKILL of the script's group", SIGKILL, 1, -1, false},
    };
    QProcess server;
    QString error;
    const int display = startXvfb(server, QStringLiteral("1280x800"), &error);
    ASSERT_GE(display, 0) << error.toStdString();
    const auto stopServer = qScopeGuard([&server] { stopXvfb(server); });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
        const ProcessMark mark;
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        environment.insert(QStringLiteral("TESSIV_TOOL_FAIL"), QStringLiteral("stuck:system_profiler;stuck:diskutil"));
        environment.insert(QStringLiteral("TESSIV_TOOL_LOG"), toolLog);
        startRunScript(script, environment);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        // The program's exec, seen as soon as it happens. Seen once is started: a program that
        // then ends on its own before the signal fails the checks of its end, with its output.
        const QDeadlineTimer started(60000);
        qint64 program = 0;
        while (!(program = programIn(mark)) && script.state() == QProcess::Running && !started.hasExpired())
            script.waitForFinished(0);
        ASSERT_NE(program, 0) << "the program did not start (" << int(script.state()) << ", status "
                                      << script.exitStatus() << ' ' << script.exitCode()
                                      << "): " << script.readAll().toStdString();
        if (c.afterExecMs > 0)
            QThread::msleep(c.afterExecMs);
        if (c.afterExecMs < 0) {
            const QDeadlineTimer waits(60000);
            while (!(QFileInfo(toolLog).size() > 0 && mark.living().size() >= 8) && !waits.hasExpired())
                QThread::msleep(10);
            ASSERT_GT(QFileInfo(toolLog).size(), 0) << "the launch's tools did not start";
        }
        for (int i = 0; i < c.times; ++i)
            ::kill(c.toScriptAlone ? pid : -pid, c.signalNumber);

        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
        if (c.signalNumber == SIGKILL) {
            EXPECT_EQ(script.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(script.exitCode(), 128 + c.signalNumber) << script.readAll().toStdString();
        }
        // The program's end after SIGTERM takes well under a second; the services' after it less.
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes the script started left running";
    }
}

namespace {

// The marked process whose command line holds `part`, or 0.
qint64 markedRunning(const ProcessMark &mark, const QByteArray &part)
{
    for (const qint64 pid : mark.living()) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains(part))
            return pid;
    }
    return 0;
}

} // namespace

// Each row starts scripts/run with no display, so under its own xvfb-run, as a terminal starts a
// command (a process group of its own, INT and QUIT at their default), with a temporary folder of
// its own (TMPDIR) so that what is left there is seen. A signal then comes at one moment of the
// script's life:
// - between the wait's look at the program and its pause (the script stops itself there once the
//   program runs; the signal is sent while it is stopped and arrives as it goes on), as the
//   terminal sends it (to the script's group) or as a service manager's stop does (SIGTERM to
//   every process of the run at once);
// - during the wait's pause (the script stopped from outside at whatever step it was);
// - while xvfb-run starts the X server, before the program runs (the session is ended instead);
// - in the script's first moments, before it has started anything.
// The script ends with the shell's status for the signal, and nothing of the run is left: no
// process, neither the script's folder nor xvfb-run's.
TEST(RunScript, TheScriptsWaitEndsWhicheverSignalComesWheneverItComes)
{
    enum Moment { BetweenLookAndPause, DuringPause, WhileXvfbRunStarts, FirstMoments };
    struct Case
    {
        const char *name;
        Moment moment;
        int signalNumber;
        int times;
        bool toEveryProcess;
        int status; // 0: ended by the signal itself or with its status (before the traps are set)
    };
    const Case cases[] = {
        {"terminal closed between look and pause", BetweenLookAndPause, SIGHUP, 2, false, 129},
        {"Ctrl-C between look and pause", BetweenLookAndPause, SIGINT, 1, false, 130},
        {"Ctrl-\\ between look and pause", BetweenLookAndPause, SIGQUIT, 1, false, 131},
        {"SIGTERM between look and pause", BetweenLookAndPause, SIGTERM, 1, false, 143},
        {"SIGTERM to every process between look and pause", BetweenLookAndPause, SIGTERM, 1, true, 143},
        {"SIGTERM to every process during the pause", DuringPause, SIGTERM, 1, true, 143},
        {"SIGTERM while xvfb-run starts", WhileXvfbRunStarts, SIGTERM, 1, false, 143},
        {"terminal closed in the first moments", FirstMoments, SIGHUP, 2, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(tmp));
        const ProcessMark mark;
        QProcess script;
        QProcessEnvironment environment = withoutDisplay(tmp);
        if (c.moment == BetweenLookAndPause)
            environment.insert(QStringLiteral("TESSIV_RUN_TEST_PAUSE"), QStringLiteral("1"));
        startRunScript(script, environment);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        const QDeadlineTimer started(60000);
        bool stoppedHere = false;
        switch (c.moment) {
        case BetweenLookAndPause:
            while (processState(pid) != 'T' && script.state() == QProcess::Running && !started.hasExpired())
                script.waitForFinished(5);
            ASSERT_EQ(processState(pid), 'T') << "the script did not reach its wait: " << script.readAll().toStdString();
            break;
        case DuringPause:
            while (!programIn(mark) && script.state() == QProcess::Running && !started.hasExpired())
                script.waitForFinished(5);
            ASSERT_NE(programIn(mark), 0) << "the program did not start: " << script.readAll().toStdString();
            QThread::msleep(500);
            ::kill(pid, SIGSTOP);
            stoppedHere = true;
            break;
        case WhileXvfbRunStarts:
        {
            // Seen once is started (the process's command line changes as it runs xvfb-run).
            qint64 xvfbRun = 0;
            while (!(xvfbRun = markedRunning(mark, "xvfb-run")) && script.state() == QProcess::Running
                   && !started.hasExpired())
                QThread::usleep(200);
            ASSERT_NE(xvfbRun, 0) << "xvfb-run did not start: " << script.readAll().toStdString();
            break;
        }
        case FirstMoments:
            QThread::msleep(15);
            break;
        }
        if (c.toEveryProcess) {
            const QList<qint64> run = mark.living();
            for (const qint64 each : run)
                ::kill(pid_t(each), c.signalNumber);
        } else {
            for (int i = 0; i < c.times; ++i)
                ::kill(-pid, c.signalNumber);
        }
        if (c.moment == BetweenLookAndPause || stoppedHere)
            ::kill(pid, SIGCONT);

        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
        if (c.status != 0) {
            EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(script.exitCode(), c.status) << script.readAll().toStdString();
        } else if (script.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(script.exitCode(), 128 + c.signalNumber) << script.readAll().toStdString();
        }
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
        // What the run made in the temporary folder: the script's own folder (mktemp's "tmp.")
        // and xvfb-run's; the program's runtime folder is Qt's, made once for the user.
        const QStringList left = QDir(tmp).entryList({QStringLiteral("tmp.*"), QStringLiteral("xvfb-run.*")},
                                                     QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, QStringList{}) << "folders of the run left";
    }
}

// Started with HUP ignored (nohup), the script leaves it ignored: the terminal's close (HUP to the
// script's group, twice) ends nothing, neither the script nor the program; a TERM afterwards ends
// the run as usual.
TEST(RunScript, StartedWithHupIgnoredTheScriptKeepsItIgnored)
{
    QTemporaryDir dir;
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    const ProcessMark mark;
    QProcess script;
    startRunScript(script, withoutDisplay(tmp), true);
    ASSERT_TRUE(script.waitForStarted());
    const auto pid = pid_t(script.processId());
    const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });
    const QDeadlineTimer started(60000);
    qint64 program = 0;
    while (!(program = programIn(mark)) && script.state() == QProcess::Running && !started.hasExpired())
        script.waitForFinished(5);
    ASSERT_NE(program, 0) << "the program did not start: " << script.readAll().toStdString();

    ::kill(-pid, SIGHUP);
    ::kill(-pid, SIGHUP);
    EXPECT_FALSE(script.waitForFinished(3000)) << "the script ended on HUP: " << script.readAll().toStdString();
    EXPECT_NE(processState(program), 0) << "the program ended on HUP";

    ::kill(-pid, SIGTERM);
    ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
    EXPECT_EQ(script.exitCode(), 143) << script.readAll().toStdString();
    EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
}
