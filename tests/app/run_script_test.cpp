// scripts/run as a person runs it from a terminal: a signal the terminal sends to the script (its
// foreground job) at the program's first moment, or later, is passed on to the program, which ends
// with the signal's status; and whatever ends the script, SIGKILL included, nothing it started is
// left: the program, the exam service, the launch's tools.
#include "support/exam_service_fixture.h"
#include "support/process_mark.h"
#include "support/qstring_printer.h"
#include "support/xvfb_server.h"

#include "signalled_launch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(TESSIV_BINARY_DIR "/src/tessiv");

// The marked process running the program's executable (the program itself, unless the script is
// given another as its program): the program from its exec on.
qint64 programIn(const ProcessMark &mark, const QString &executable = kProgram)
{
    const QString program = QFileInfo(executable).canonicalFilePath();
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
// to which this adds what runs the build (unless it names another build folder) with the control
// panel off; `arguments` are the program's.
void startRunScript(QProcess &script, QProcessEnvironment environment, bool hangUpIgnored = false,
                    const QStringList &arguments = {})
{
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("TESSIV_RUN_BUILT"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("TESSIV_BUILD_DIR")))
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
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral("scripts/run")} + arguments);
}

// A temporary folder for a run, named `name` in `dir`; empty when it could not be made.
QString temporaryFolderIn(const QTemporaryDir &dir, const QString &name = QStringLiteral("tmp"))
{
    const QString tmp = dir.filePath(name);
    return QDir().mkpath(tmp) ? tmp : QString();
}

// The system's environment without a display, so that the script starts its own xvfb-run, and
// with `tmp` as its temporary folder (and no runtime folder, where the program would put its SMC
// socket instead), so that what the run leaves there is seen.
QProcessEnvironment withoutDisplay(const QString &tmp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    return environment;
}

// A build folder in `dir` whose program (tessiv) is `program`, beside the build's tools: with
// TESSIV_BUILD_DIR naming it, scripts/run runs `program` as its program.
QString buildFolderRunning(const QTemporaryDir &dir, const QString &program)
{
    const QString folder = dir.filePath(QStringLiteral("build"));
    QDir().mkpath(folder);
    QFile::link(QStringLiteral(TESSIV_BINARY_DIR "/tools"), folder + QStringLiteral("/tools"));
    QFile::link(program, folder + QStringLiteral("/tessiv"));
    return folder;
}

// What a run made in the temporary folder `tmp` and left there: the script's own folder and
// xvfb-run's; the program's runtime folder is Qt's, made once for the user.
QStringList runFoldersIn(const QString &tmp)
{
    return QDir(tmp).entryList({QStringLiteral("scripts-run.*"), QStringLiteral("xvfb-run.*")},
                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The X server of a run, seen while it runs: its display and its id, as its lock file
// (/tmp/.X<n>-lock, which holds the id of the server that made it) names them.
struct XServer
{
    int display = -1;
    qint64 pid = 0;
};

XServer xServerIn(const ProcessMark &mark)
{
    for (const qint64 pid : mark.living()) {
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "Xvfb")
            continue;
        for (const QString &lockName : QDir(QStringLiteral("/tmp")).entryList({QStringLiteral(".X*-lock")}, QDir::Files | QDir::Hidden)) {
            QFile lock(QStringLiteral("/tmp/") + lockName);
            if (lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == pid)
                return {lockName.mid(2, lockName.size() - 7).toInt(), pid};
        }
    }
    return {};
}

// Whether the X server `server` left its lock file behind: it still names the server (one started
// later for that display writes its own id there).
bool leftItsLock(const XServer &server)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(server.display));
    return lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == server.pid;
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
//   service;
// - a crash of the program (SIGSEGV to it) once the launch waits: the script ends with the crash's
//   status, and its console, where it stays once the run and its folder are gone, tells the crash:
//   the program's own line and stack first, then the crash report as the local exam service
//   received it (the program's recent log lines).
// Nothing the script started is left afterwards.
TEST(RunScript, ASignalAtTheProgramsFirstMomentEndsItAndNothingOutlivesTheScript)
{
    enum class To { ScriptsGroup, Script, Program };
    struct Case
    {
        const char *name;
        int signalNumber;
        int times;
        int afterExecMs; // -1: once the launch waits for its tools
        To to = To::ScriptsGroup;
    };
    const Case cases[] = {
        {"Ctrl-C at the exec", SIGINT, 1, 0},
        {"Ctrl-\\ at the exec", SIGQUIT, 1, 0},
        {"terminal closed at the exec", SIGHUP, 2, 0},
        {"Ctrl-C 30 ms after", SIGINT, 1, 30},
        {"SIGTERM 300 ms after", SIGTERM, 1, 300},
        {"SIGKILL of the script", SIGKILL, 1, -1, To::Script},
        {"SIGKILL of the script's group", SIGKILL, 1, -1},
        {"a crash of the program", SIGSEGV, 1, -1, To::Program},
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
        const pid_t to = c.to == To::Program ? pid_t(program) : c.to == To::Script ? pid : -pid;
        for (int i = 0; i < c.times; ++i)
            ::kill(to, c.signalNumber);

        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
        const QByteArray output = script.readAll();
        if (c.signalNumber == SIGKILL) {
            EXPECT_EQ(script.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(script.exitCode(), 128 + c.signalNumber) << output.toStdString();
        }
        if (c.to == To::Program) {
            const qsizetype crash = output.indexOf("Tessiv: fatal signal " + QByteArray::number(c.signalNumber) + '\n');
            EXPECT_GE(crash, 0) << output.toStdString();
            EXPECT_GT(output.indexOf("exam service: crash report received:\n"), crash) << output.toStdString();
        }
        // The program's end after SIGTERM takes well under a second; the services' after it less.
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes the script started left running";
    }
}

namespace {

// The marked process whose command line (its words apart by spaces) holds `part`, or 0.
qint64 markedRunning(const ProcessMark &mark, const QByteArray &part)
{
    for (const qint64 pid : mark.living()) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().replace('\0', ' ').contains(part))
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
        const QString tmp = temporaryFolderIn(dir);
        ASSERT_FALSE(tmp.isEmpty());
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
        // The run's X server, once the program runs on it.
        XServer server;
        switch (c.moment) {
        case BetweenLookAndPause:
            while (processState(pid) != 'T' && script.state() == QProcess::Running && !started.hasExpired())
                script.waitForFinished(5);
            ASSERT_EQ(processState(pid), 'T') << "the script did not reach its wait: " << script.readAll().toStdString();
            server = xServerIn(mark);
            break;
        case DuringPause:
            while (!programIn(mark) && script.state() == QProcess::Running && !started.hasExpired())
                script.waitForFinished(5);
            ASSERT_NE(programIn(mark), 0) << "the program did not start: " << script.readAll().toStdString();
            server = xServerIn(mark);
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
        EXPECT_EQ(runFoldersIn(tmp), QStringList{}) << "folders of the run left";
        if (c.moment == BetweenLookAndPause || c.moment == DuringPause) {
            EXPECT_GT(server.pid, 0) << "no X server seen";
            EXPECT_FALSE(leftItsLock(server)) << "the X server's lock file left";
        }
    }
}

// Started with HUP ignored (nohup), the script leaves it ignored: the terminal's close (HUP to the
// script's group, twice) ends nothing, neither the script nor the program; a TERM afterwards ends
// the run as usual.
TEST(RunScript, StartedWithHupIgnoredTheScriptKeepsItIgnored)
{
    QTemporaryDir dir;
    const QString tmp = temporaryFolderIn(dir);
    ASSERT_FALSE(tmp.isEmpty());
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

// A service manager's stop of scripts/run (SIGTERM to every process of the run at once) reaches
// the program twice, directly and passed on by the script: one request, which the program takes by
// its own end. Each row starts scripts/run with no display (so under its own xvfb-run) and a
// temporary folder of its own, every system tool stuck, and its program:
// - the program itself, at its launch, which waits for its tools;
// - in the fan test, the fans forced: a signalled launch of the program-end tests as the script's
//   program, whose fan script runs (on an SMC that never answers) once its launch waits;
// then sends SIGTERM to every process of the run (the program's taken first). The program ends by
// its own end: the fans given back (the fan script run with auto), its SMC socket file removed (by
// the program itself: a signalled launch leaves by _exit, past the exit's handlers that remove it),
// the script's status 143; and nothing of the run is left: no process, no folder, no X server lock
// file. The program reaches its launch, and the run ends as cleanly, under a temporary folder
// whose name holds a space (where the script keeps the X server's authority file).
// A person's Ctrl-C twice, the second a moment after the program took the first, still ends it at
// once when its own end does not finish (a signalled launch whose last steps wait for good): with
// 130, long before the end's bound, nothing of the run left.
TEST(RunScript, AServiceManagersStopIsOneRequestAndASecondCtrlCStillEndsAtOnce)
{
    enum class Program { Itself, FanTest, StuckEnd };
    struct Case
    {
        const char *name;
        Program program;
        const char *temporaryFolder = "tmp";
    };
    const Case cases[] = {{"TERM to every process at a stuck launch", Program::Itself},
                          {"the same under a temporary folder with a space", Program::Itself, "my runs"},
                          {"TERM to every process in the fan test", Program::FanTest},
                          {"Ctrl-C twice, the program's end stuck", Program::StuckEnd}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = temporaryFolderIn(dir, QString::fromUtf8(c.temporaryFolder));
        ASSERT_FALSE(tmp.isEmpty());
        const QString toolLog = dir.filePath(QStringLiteral("tools.log"));
        const QString boundNote = dir.filePath(QStringLiteral("bound-note"));
        const ProcessMark mark;
        QProcessEnvironment environment = withoutDisplay(tmp);
        environment.insert(QStringLiteral("TESSIV_TOOL_FAIL"), QStringLiteral("stuck:system_profiler;stuck:diskutil"));
        environment.insert(QStringLiteral("TESSIV_TOOL_LOG"), toolLog);
        QString executable = kProgram;
        QStringList arguments;
        if (c.program != Program::Itself) {
            executable = QCoreApplication::applicationFilePath();
            environment.insert(QStringLiteral("TESSIV_BUILD_DIR"), buildFolderRunning(dir, executable));
            environment.insert(QString::fromLatin1(kSignalledLaunchVariable), toolLog);
            environment.insert(QString::fromLatin1(kBoundNoteVariable), boundNote);
            if (c.program == Program::FanTest)
                environment.insert(QString::fromLatin1(kFanScriptVariable), QStringLiteral("1"));
            else
                environment.insert(QString::fromLatin1(kStuckEndVariable), StuckEnd::kLastSteps);
            arguments = {QStringLiteral("--gtest_filter=SignalledLaunch.RunsUntilASignalEndsIt")};
        }
        QProcess script;
        startRunScript(script, environment, false, arguments);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        // The launch waits for its stuck tools, its SMC socket made (and the fan script runs). Seen
        // once is started.
        const QDeadlineTimer started(60000);
        qint64 program = 0;
        QString socket;
        const auto launchWaits = [&] {
            program = program ? program : programIn(mark, executable);
            socket = QStringLiteral("%1/tessiv-smc-%2").arg(tmp).arg(program);
            return program && QFileInfo(toolLog).size() > 0 && QFile::exists(socket)
                && (c.program != Program::FanTest || markedRunning(mark, "ScriptToSetFanSpeed.sh"));
        };
        // Taken as the loop saw it: the fan script it waits for may end at its own limit after.
        bool waits = false;
        while (!(waits = launchWaits()) && script.state() == QProcess::Running && !started.hasExpired())
            script.waitForFinished(10);
        ASSERT_TRUE(waits) << "the launch did not wait for its tools (program " << program << ", socket "
                           << QFile::exists(socket) << "): " << script.readAll().toStdString();
        const XServer server = xServerIn(mark);
        EXPECT_GT(server.pid, 0) << "no X server seen";

        int status = 143;
        long long othersSentAtMs = -1;
        QElapsedTimer sinceLast;
        if (c.program == Program::StuckEnd) {
            status = 130;
            ::kill(-pid, SIGINT);
            // The second once it is a second request by the program's clock.
            ASSERT_TRUE(waitForASecondRequest(boundNote, 30000)) << "the program did not take the first Ctrl-C";
            ::kill(-pid, SIGINT);
        } else {
            // To the program first (as a service manager sends it to a service's main process), then,
            // once the program has taken it, to every other process, the script among them: so that
            // the copy the script passes on cannot make one with it on the way. The processes are
            // listed before, so that the others' TERM follows the program's at once, as a service
            // manager's does: a look at every process between them takes long on a busy machine, and
            // a copy that reached the program a second after its first would be a second request.
            const QList<qint64> run = mark.living();
            ::kill(pid_t(program), SIGTERM);
            ASSERT_TRUE(waitUntilTaken(program, SIGTERM)) << "the program did not take the TERM";
            for (const qint64 each : run) {
                if (each != program)
                    ::kill(pid_t(each), SIGTERM);
            }
            othersSentAtMs = ProgramEnd::monotonicMs();
        }
        sinceLast.start();
        bool restored = false;
        while (!script.waitForFinished(20) && sinceLast.elapsed() < 30000)
            restored = restored || markedRunning(mark, "ScriptToSetFanSpeed.sh auto");
        const qint64 endedAfterMs = sinceLast.elapsed();

        ASSERT_EQ(script.state(), QProcess::NotRunning) << "the script did not end: " << script.readAll().toStdString();
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(script.exitCode(), status) << script.readAll().toStdString();
        if (c.program == Program::StuckEnd) {
            // The end's bound would have ended it kEndBoundMs after the first.
            EXPECT_LT(endedAfterMs, 5000) << "the second Ctrl-C did not end the program at once";
        } else if (c.program == Program::Itself) {
            EXPECT_FALSE(QFile::exists(socket)) << "the program's own end did not run: its SMC socket is left";
        }
        if (c.program == Program::FanTest) {
            // The bound note tells an end cut short by its bound from one that took a second request.
            QFile note(boundNote);
            EXPECT_TRUE(restored) << "the fans were not given back; the end's bound note (armed at, bound; "
                                     "passed at, 0): "
                                  << (note.open(QIODevice::ReadOnly) ? note.readAll().toStdString() : "none")
                                  << "; the others' TERM sent at " << othersSentAtMs;
        }
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
        EXPECT_EQ(runFoldersIn(tmp), QStringList{}) << "folders of the run left";
        EXPECT_FALSE(leftItsLock(server)) << "the X server's lock file left";
    }
}

namespace {

// A stand-in for the program in `dir`, which scripts/run runs as its program from the build folder
// it returns: it runs the shell command `command`, which ends at once on TERM.
QString standInProgram(const QTemporaryDir &dir, const QString &command = QStringLiteral("sleep 1000"))
{
    const QString path = dir.filePath(QStringLiteral("stand-in"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("#!/bin/sh\nexec %1\n").arg(command).toUtf8());
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return buildFolderRunning(dir, path);
}

// The environment that runs scripts/run on the stand-in of the build folder `build` (a display
// named, so that the script starts no xvfb-run of its own), with `tmp` its temporary folder.
QProcessEnvironment withStandIn(const QString &build, const QString &tmp)
{
    QProcessEnvironment environment = withoutDisplay(tmp);
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    environment.insert(QStringLiteral("TESSIV_BUILD_DIR"), build);
    return environment;
}

// Waits until the stand-in run by `script` and marked by `mark` runs its sleep (a command ending
// with `sleep 1000`).
bool standInRuns(QProcess &script, const ProcessMark &mark)
{
    const QDeadlineTimer started(60000);
    while (!markedRunning(mark, "sleep 1000") && script.state() == QProcess::Running && !started.hasExpired())
        script.waitForFinished(10);
    return markedRunning(mark, "sleep 1000") != 0;
}

} // namespace

// What the run's session started has the grace of its own end before it is killed, not only the
// session's leader: under xvfb-run the leader ends at once and the X server, a member of its group,
// ends after it, removing its lock file last. Here the script's program is xvfb-run itself (its
// authority file in the test's folder), which a TERM ends at once while its X server runs on; SIGTERM to
// the script, or SIGKILL to it, ends the run, and the X server has removed its lock file.
TEST(RunScript, TheRunsXServerRemovesItsLockFile)
{
    struct Case
    {
        const char *name;
        int signalNumber;
    };
    const Case cases[] = {{"SIGTERM to the script", SIGTERM}, {"SIGKILL to the script", SIGKILL}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = temporaryFolderIn(dir);
        ASSERT_FALSE(tmp.isEmpty());
        const ProcessMark mark;
        const QString build = standInProgram(dir, QStringLiteral("xvfb-run -a -f '%1' -s '-nolisten tcp' sleep 1000")
                                                      .arg(dir.filePath(QStringLiteral("Xauthority"))));
        QProcess script;
        startRunScript(script, withStandIn(build, tmp));
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });
        ASSERT_TRUE(standInRuns(script, mark)) << script.readAll().toStdString();
        XServer server;
        ASSERT_TRUE(waitUntil([&] { return (server = xServerIn(mark)).pid > 0; }, 60000)) << "no X server seen";

        ::kill(pid, c.signalNumber);
        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
        EXPECT_FALSE(leftItsLock(server)) << "the X server's lock file left";
        EXPECT_EQ(runFoldersIn(tmp), QStringList{}) << "folders of the run left";
    }
}

// Where no temporary folder can be made, the script says which folder it tried and why, in
// mktemp's own words, and ends with status 1 having started nothing: the temporary folder named
// (a long name with a space) does not exist, or is a file.
TEST(RunScript, NoTemporaryFolderSaysWhereAndWhy)
{
    struct Case
    {
        const char *name;
        bool aFile;
        const char *why;
    };
    const Case cases[] = {{"no such folder", false, "No such file or directory"}, {"a file", true, "Not a directory"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = dir.filePath(QStringLiteral("-a temporary folder ").repeated(6).trimmed());
        if (c.aFile) {
            QFile file(tmp);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const ProcessMark mark;
        QProcessEnvironment environment = withoutDisplay(tmp);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        QProcess script;
        startRunScript(script, environment);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end";
        const QString output = QString::fromUtf8(script.readAll());
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(script.exitCode(), 1) << output.toStdString();
        const QString said = QStringLiteral("scripts/run: no temporary folder could be made in %1: mktemp: ").arg(tmp);
        const QString line = output.mid(output.indexOf(said)).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(output.contains(said)) << output.toStdString();
        EXPECT_TRUE(line.endsWith(QLatin1String(": ") + QLatin1String(c.why))) << output.toStdString();
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
    }
}

namespace {

// Kills alone, as an out-of-memory kill ends one, the watcher of the run whose temporary folder is
// `folder` (named scripts-run.<pid namespace>.<watcher>.<its start>.<random>); empty once it has
// ended, else what went wrong.
QString killTheWatcherOf(const QString &folder)
{
    const qint64 watcher = QFileInfo(folder).fileName().section(QLatin1Char('.'), 2, 2).toLongLong();
    if (watcher <= 0 || processState(watcher) == 0)
        return QStringLiteral("no watcher of the run ") + folder;
    ::kill(pid_t(watcher), SIGKILL);
    return waitUntil([watcher] { return processState(watcher) == 0 || processState(watcher) == 'Z'; }, 10000)
        ? QString()
        : QStringLiteral("the watcher did not end");
}

} // namespace

// A run whose watcher alone was killed (as an out-of-memory kill ends one) leaves its clean-up to
// the script's own end, whatever ends it. Each row starts scripts/run in a partner edition (so with
// the exam service and the partner service), with no display (so under its own xvfb-run), a
// stand-in program whose "window" is a sleep it waits for (a TERM or a HUP ends the stand-in and
// leaves the sleep in the X server's session), and a temporary folder of its own; once the program
// runs, SIGKILL ends the watcher, and the run then ends:
// - by a TERM to the script (passed on to the program);
// - by the terminal's close (HUP twice to the script's group, passed on);
// - by the window's close (the program ends by itself, with status 0).
// The script ends with the program's status, and nothing of the run is left: no process (the
// program, the X server, both services), no lock file of the X server, no folder.
TEST(RunScript, AWatcherKilledAloneLeavesTheEndToTheScript)
{
    enum class End { Term, TerminalClosed, WindowClosed };
    struct Case
    {
        const char *name;
        End end;
        int status;
    };
    const Case cases[] = {{"a TERM to the script", End::Term, 143},
                          {"the terminal closed", End::TerminalClosed, 129},
                          {"the window's close", End::WindowClosed, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = temporaryFolderIn(dir);
        ASSERT_FALSE(tmp.isEmpty());
        const ProcessMark mark;
        QProcessEnvironment environment = withoutDisplay(tmp);
        // The window: `sleep 1001`, a command line that only the sleep itself holds.
        environment.insert(QStringLiteral("TESSIV_BUILD_DIR"),
                           standInProgram(dir, QStringLiteral("sh -c 'sleep \"$0\"; exit 0' 1001")));
        environment.insert(QStringLiteral("TESSIV_EDITION"), QStringLiteral("partner-brk"));
        QProcess script;
        startRunScript(script, environment);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        const QDeadlineTimer started(60000);
        qint64 window = 0;
        while (!(window = markedRunning(mark, "sleep 1001")) && script.state() == QProcess::Running && !started.hasExpired())
            script.waitForFinished(10);
        ASSERT_NE(window, 0) << "the program did not start: " << script.readAll().toStdString();
        ASSERT_NE(markedRunning(mark, "tessiv-exam-service"), 0) << "no exam service";
        ASSERT_NE(markedRunning(mark, "tessiv-partner-service"), 0) << "no partner service";
        XServer server;
        ASSERT_TRUE(waitUntil([&] { return (server = xServerIn(mark)).pid > 0; }, 60000)) << "no X server seen";
        const QStringList folders = QDir(tmp).entryList({QStringLiteral("scripts-run.*")}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(folders.size(), 1) << "the run's folder not seen";
        ASSERT_EQ(killTheWatcherOf(folders.front()), QString());

        switch (c.end) {
        case End::Term:
            ::kill(pid, SIGTERM);
            break;
        case End::TerminalClosed:
            ::kill(-pid, SIGHUP);
            ::kill(-pid, SIGHUP);
            break;
        case End::WindowClosed:
            ::kill(pid_t(window), SIGTERM);
            break;
        }
        ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end: " << script.readAll().toStdString();
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(script.exitCode(), c.status) << script.readAll().toStdString();
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
        EXPECT_FALSE(leftItsLock(server)) << "the X server's lock file left";
        EXPECT_EQ(runFoldersIn(tmp), QStringList{}) << "folders of the run left";
    }
}

namespace {

// A PATH, made in `dir`, on which every program of the system's PATH is found at once but
// `command`, whose look-up takes long: first a folder linking every other program, then 200
// entries naming a symbolic link whose resolution walks thousands of steps before it fails, then
// the system's PATH. A process that looks `command` up runs late by that: tenths of a second on an
// idle machine, many times a process's start; the walk is work for the processor, so a busy machine
// stretches it (about 6 s at a load of 49 on 8 cores), still far below the minute the script waits.
QString pathLookingUpSlowly(const QTemporaryDir &dir, const QString &command)
{
    const QString found = dir.filePath(QStringLiteral("found-at-once"));
    QDir().mkpath(found);
    const QStringList system = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : system) {
        const QFileInfoList programs = QDir(folder).entryInfoList(QDir::Files | QDir::Executable);
        for (const QFileInfo &program : programs) {
            if (program.fileName() != command)
                QFile::link(program.absoluteFilePath(), found + QLatin1Char('/') + program.fileName());
        }
    }
    // Every look-up through it follows the link 40 times (then fails), each time across 2,000 steps.
    const QString loop = dir.filePath(QStringLiteral("l"));
    QFile::link(QStringLiteral("./").repeated(2000) + QStringLiteral("l"), loop);
    QStringList path{found};
    for (int i = 0; i < 200; ++i)
        path << loop;
    return (path + system).join(QLatin1Char(':'));
}

} // namespace

// Each local service the script starts is waited for until it reports its port, however late its
// process comes to run: here each process started runs late (its look-up of setsid, which it makes
// before it opens its output files, takes tenths of a second or more). The run goes on to the
// program (a stand-in that ends at once) and ends with its status, nothing of it left.
TEST(RunScript, AServiceWhoseProcessRunsLateIsWaitedFor)
{
    struct Case
    {
        const char *name;
        const char *edition;
        std::vector<const char *> services;
    };
    const Case cases[] = {{"the default edition: the exam service", "", {"exam"}},
                          {"a partner edition: the exam service, then the partner service", "partner-brk",
                           {"exam", "partner"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tmp = temporaryFolderIn(dir);
        ASSERT_FALSE(tmp.isEmpty());
        const ProcessMark mark;
        QProcessEnvironment environment = withStandIn(standInProgram(dir, QStringLiteral("true")), tmp);
        environment.insert(QStringLiteral("PATH"), pathLookingUpSlowly(dir, QStringLiteral("setsid")));
        environment.insert(QStringLiteral("TESSIV_EDITION"), QString::fromLatin1(c.edition));
        QProcess script;
        startRunScript(script, environment);
        ASSERT_TRUE(script.waitForStarted());
        const auto pid = pid_t(script.processId());
        const auto stop = qScopeGuard([&script, &mark, pid] { endWhatIsLeft(script, mark, pid); });

        ASSERT_TRUE(script.waitForFinished(120000)) << "the script did not end";
        const QByteArray output = script.readAll();
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
        for (const char *service : c.services)
            EXPECT_TRUE(output.contains(QByteArray("Local ") + service + " service on https://127.0.0.1:"))
                << output.toStdString();
        EXPECT_EQ(livingAfter(mark, 15000), QList<qint64>{}) << "processes of the run left running";
        EXPECT_EQ(runFoldersIn(tmp), QStringList{}) << "folders of the run left";
    }
}

namespace {

// The start of process `pid` as scripts/run names a process with it: the kernel's clock ticks since
// boot (the 22nd field of /proc/<pid>/stat); empty once it has gone.
QString startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(") ") + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

// The id of this process's pid namespace as scripts/run writes it in its folders' names.
QString pidNamespace()
{
    char target[256] = {};
    const ssize_t size = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    QString digits;
    for (const char each : QByteArray(target, size > 0 ? int(size) : 0)) {
        if (each >= '0' && each <= '9')
            digits += QLatin1Char(each);
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

} // namespace

// A run that SIGKILL to every process ended (its watcher among them) leaves its temporary folder;
// the next run removes it, and only the folders of ended runs. A run whose watcher alone was killed
// (as an out-of-memory kill ends one) still runs: the next run keeps its folder, as does the one
// after its script was killed too (its program still runs), and the run after the rest of it was
// killed removes it. Beside them, folders made as a run's, named
// scripts-run.<pid namespace>.<watcher>.<its start>.<random>, with a record of the run's processes
// (a line "<id> <start>" each) or none: one in any doubt is kept (another namespace's, a name
// without the watcher's id or its start, a record line that is not an id and a start, an empty
// record, which the script never writes), as is one
// whose watcher is gone but a recorded process runs (this test's own); one whose watcher and
// recorded processes are gone (an id handed out again, under another start) is removed.
TEST(RunScript, TheNextRunRemovesTheFoldersOfEndedRuns)
{
    QTemporaryDir dir;
    const QString tmp = temporaryFolderIn(dir);
    ASSERT_FALSE(tmp.isEmpty());
    const QString build = standInProgram(dir);

    struct Made
    {
        const char *name;
        QString folder;
        std::optional<QString> record; // none when not given
        bool kept;
    };
    const QString own = pidNamespace();
    const QString self = QString::number(QCoreApplication::applicationPid());
    // A watcher that is gone: no process of that id started at that moment.
    const QString gone = QStringLiteral("999999.1");
    const Made made[] = {
        {"another pid namespace", QStringLiteral("scripts-run.1.%1.aaaaaaa1").arg(gone), {}, true},
        {"no watcher id", QStringLiteral("scripts-run.%1..1.aaaaaaa2").arg(own), {}, true},
        {"no watcher start", QStringLiteral("scripts-run.%1.999999..aaaaaaa3").arg(own), {}, true},
        {"the watcher gone, the program running", QStringLiteral("scripts-run.%1.%2.aaaaaaa4").arg(own, gone),
         QStringLiteral("999999 1\n%1 %2\n").arg(self, startOf(QCoreApplication::applicationPid())), true},
        {"the watcher gone, a record line in doubt", QStringLiteral("scripts-run.%1.%2.aaaaaaa5").arg(own, gone),
         QStringLiteral("999999 1\n%1 x\n").arg(self), true},
        {"the watcher gone, an empty record", QStringLiteral("scripts-run.%1.%2.aaaaaaa7").arg(own, gone), QString(),
         true},
        {"the watcher and the recorded processes gone", QStringLiteral("scripts-run.%1.%2.aaaaaaa6").arg(own, gone),
         QStringLiteral("999999 1\n%1 1\n").arg(self), false},
    };
    for (const Made &m : made) {
        ASSERT_TRUE(QDir(tmp).mkdir(m.folder)) << m.name;
        QFile record(QStringLiteral("%1/%2/processes").arg(tmp, m.folder));
        ASSERT_TRUE(!m.record
                    || (record.open(QIODevice::WriteOnly) && record.write(m.record->toUtf8()) == m.record->toUtf8().size()))
            << m.name;
    }
    // The folders of the runs here.
    const auto runFolders = [&tmp, &made] {
        QStringList folders = runFoldersIn(tmp);
        for (const Made &m : made)
            folders.removeAll(m.folder);
        return folders;
    };

    // A run whose watcher alone is killed (its folder then named for a watcher that is gone), then
    // its script, then the rest of it.
    const ProcessMark killedMark;
    QProcess killedScript;
    startRunScript(killedScript, withStandIn(build, tmp));
    ASSERT_TRUE(killedScript.waitForStarted());
    const auto killedPid = pid_t(killedScript.processId());
    const auto stopKilled = qScopeGuard([&] { endWhatIsLeft(killedScript, killedMark, killedPid); });
    ASSERT_TRUE(standInRuns(killedScript, killedMark)) << killedScript.readAll().toStdString();
    const QStringList killedRuns = runFolders();
    ASSERT_EQ(killedRuns.size(), 1) << "the run's folder not seen";
    const QString killedRun = killedRuns.front();
    ASSERT_EQ(killTheWatcherOf(killedRun), QString());

    // Runs one after the other, each marked apart, the killed run's next process killed before
    // each but the first.
    constexpr int kRuns = 3;
    std::unique_ptr<ProcessMark> marks[kRuns];
    QProcess scripts[kRuns];
    QStringList seen[kRuns];
    const auto stop = qScopeGuard([&] {
        for (int i = 0; i < kRuns; ++i) {
            if (marks[i] && scripts[i].processId() > 0)
                endWhatIsLeft(scripts[i], *marks[i], pid_t(scripts[i].processId()));
        }
    });
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        if (i == 1) {
            ::kill(killedPid, SIGKILL);
            ASSERT_TRUE(killedScript.waitForFinished(30000));
            ASSERT_NE(markedRunning(killedMark, "sleep 1000"), 0) << "the killed run's program ended with its script";
        } else if (i == 2) {
            for (const qint64 each : killedMark.living())
                ::kill(pid_t(each), SIGKILL);
            EXPECT_EQ(killedMark.livingAfterKills(), QList<qint64>{});
        }
        marks[i] = std::make_unique<ProcessMark>();
        startRunScript(scripts[i], withStandIn(build, tmp));
        ASSERT_TRUE(scripts[i].waitForStarted());
        ASSERT_TRUE(standInRuns(scripts[i], *marks[i])) << scripts[i].readAll().toStdString();
        seen[i] = runFolders();
    }
    // The folders each run left once it had started (it clears them before it starts anything):
    // the killed run's while its script and program, then its program alone ran, not once all of
    // it had ended; those of the runs here, which all still run.
    const bool killedRunRuns[kRuns] = {true, true, false};
    QStringList running;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].contains(killedRun), killedRunRuns[i]) << "the killed run's folder";
        QStringList ours = seen[i];
        ours.removeAll(killedRun);
        for (const QString &folder : running)
            EXPECT_TRUE(ours.contains(folder)) << "the folder of a run still running was removed";
        EXPECT_EQ(ours.size(), i + 1);
        running = ours;
    }
    for (const Made &m : made)
        EXPECT_EQ(QDir(tmp).exists(m.folder), m.kept) << m.name;

    for (int i = 0; i < kRuns; ++i) {
        ::kill(pid_t(scripts[i].processId()), SIGTERM);
        EXPECT_TRUE(scripts[i].waitForFinished(30000)) << "the script did not end: " << scripts[i].readAll().toStdString();
        EXPECT_EQ(scripts[i].exitCode(), 143);
        EXPECT_EQ(livingAfter(*marks[i], 15000), QList<qint64>{}) << "processes of the runs left running";
    }
    EXPECT_EQ(runFolders(), QStringList{}) << "folders of the runs left";
}
