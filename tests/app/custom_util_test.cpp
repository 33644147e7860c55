#include "app/custom_util.h"
#include "platform/sim_control.h"
#include "support/process_mark.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

TEST(LangStr, TableChoice)
{
    struct Case { QStringList languages; const char *table; };
    const Case cases[] = {
        {{"zh-Hant-HK"}, "hant"}, {{"zh-HK"}, "hant"}, {{"zh-TW"}, "hant"}, {{"zh-Hant-TW"}, "hant"},
        {{"zh-Hans-CN"}, "hans"}, {{"zh-CN"}, "hans"}, {{"zh-SG"}, "hans"}, {{"zh-MO"}, "hans"},
        {{"zh"}, "en"},           {{"ko-KR"}, "ko"},   {{"kok"}, "ko"},     {{"vi-VN"}, "vi"},
        {{"ja-JP"}, "en"},        {{"fr-FR"}, "en"},   {{"en-GB"}, "en"},   {{"ZH-TW"}, "en"},
        {{"fr-FR", "zh-Hant-TW"}, "en"},               {{}, "en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        EXPECT_EQ(CustomUtil::tableForLanguages(c.languages), QLatin1String(c.table));
    }
}

TEST(LangStr, FallbackToSecondTable)
{
    // A fake set of tables; a missing key comes back as the key itself.
    const QHash<QString, QHash<QString, QString>> tables{
        {"en", {{"LOCALIZE_A", "A en"}, {"LOCALIZE_STRANGE", "LOCALIZE looks like a key"}}},
        {"hant", {{"LOCALIZE_B", "B hant"}, {"LOCALIZE_STRANGE", "LOCALIZE again"}}},
        {"ko", {{"LOCALIZE_A", "A ko"}}},
    };
    QStringList asked;
    auto lookup = [&](const QString &key, const QString &table) {
        asked << table;
        return tables.value(table).value(key, key);
    };
    struct Case { const char *key; const char *table; const char *text; const char *askedTables; };
    const Case cases[] = {
        {"LOCALIZE_A", "en", "A en", "en"},
        {"LOCALIZE_B", "en", "B hant", "en,hant"},          // missing from en: hant
        {"LOCALIZE_B", "ko", "LOCALIZE_B", "ko,en"},        // missing from both: the key
        {"LOCALIZE_A", "vi", "A en", "vi,en"},
        {"LOCALIZE_A", "hant", "A en", "hant,en"},
        {"LOCALIZE_STRANGE", "en", "LOCALIZE again", "en,hant"}, // no third look-up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        asked.clear();
        EXPECT_EQ(CustomUtil::lookUpWithFallback(c.key, c.table, lookup), QString::fromUtf8(c.text));
        EXPECT_EQ(asked.join(','), QLatin1String(c.askedTables));
    }
}

TEST(LangStr, ReadsTheBundledTables)
{
    platform::sim::setPreferredLanguages({"en-US"});
    const QString english = CustomUtil::langStr("LOCALIZE_COMMON_OK");
    EXPECT_FALSE(english.startsWith("LOCALIZE"));
    platform::sim::setPreferredLanguages({"ko-KR"});
    const QString korean = CustomUtil::langStr("LOCALIZE_COMMON_OK");
    EXPECT_FALSE(korean.startsWith("LOCALIZE"));
    EXPECT_NE(korean, english);
    EXPECT_EQ(CustomUtil::langStr("LOCALIZE_NO_SUCH_KEY"), QLatin1String("LOCALIZE_NO_SUCH_KEY"));
    EXPECT_EQ(CustomUtil::langStr(QString()), QString(""));
    platform::sim::setPreferredLanguages({"en-US"});
}

TEST(CustomUtilText, Escaping)
{
    struct Case { QString in; QString command; QString search; };
    const Case cases[] = {
        {"a b", "a\\ b", "a\\ b"},
        {"it's", "it\\'s", "it\\'s"},
        {"*.txt", "\\*.txt", "*.txt"},
        {"a?b", "a\\?b", "a?b"},
        {"\\", "\\\\", "\\\\"},
        {"x(1)!$&;|\"", "x\\(1\\)\\!\\$\\&\\;\\|\\\"", "x\\(1\\)\\!\\$\\&\\;\\|\\\""},
        {"plain-text_1.0", "plain-text_1.0", "plain-text_1.0"},
        {"", "", ""},
        {"`<>#~=[]{}\t\n", "`<>#~=[]{}\t\n", "`<>#~=[]{}\t\n"},
        {QString::fromUtf8("café ü"), QString::fromUtf8("café\\ ü"), QString::fromUtf8("café\\ ü")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(CustomUtil::addBackslashForCommand(c.in), c.command);
        EXPECT_EQ(CustomUtil::addBackslashForCommandSearch(c.in), c.search);
    }
}

TEST(CustomUtilText, Md5Vectors)
{
    // RFC 1321 test suite.
    EXPECT_EQ(CustomUtil::getMD5FromData(""), QLatin1String("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(CustomUtil::getMD5FromData("a"), QLatin1String("0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_EQ(CustomUtil::getMD5FromData("abc"), QLatin1String("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(CustomUtil::getMD5FromData("message digest"),
              QLatin1String("f96b697d7cb7938d525a2f31aaf161d0"));
    const QString hello = CustomUtil::helloThere();
    EXPECT_EQ(hello.size(), 32);
    // The digest of the current minute without a leading zero (retry across a minute boundary).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString minute = QString::number(QTime::currentTime().minute());
        if (CustomUtil::helloThere() == CustomUtil::getMD5FromData(minute.toUtf8()))
            return;
    }
    ADD_FAILURE() << "helloThere is not the digest of the current minute";
}

TEST(CustomUtilText, PathChecks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const QString file = dir.filePath("f.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString missing = dir.filePath("missing");
    using K = CustomUtil::PathKind;

    bool exists = false;
    EXPECT_NO_THROW(CustomUtil::checkPath(folder, K::directory, true, "Dir", &exists));
    EXPECT_TRUE(exists);
    EXPECT_NO_THROW(CustomUtil::checkPath(folder, K::any, "Dir"));
    EXPECT_NO_THROW(CustomUtil::checkPath(file, K::file, "File"));
    EXPECT_NO_THROW(CustomUtil::checkPath(missing, K::file, false, "Out", &exists));
    EXPECT_FALSE(exists);

    auto message = [](auto &&call) {
        try {
            call();
        } catch (const RuntimeError &e) {
            return e.description();
        }
        return QString("no error");
    };
    EXPECT_EQ(message([&] { CustomUtil::checkPath(folder, K::file, "Dir"); }),
              QStringLiteral("Dir, '%1' is not a file.").arg(folder));
    EXPECT_EQ(message([&] { CustomUtil::checkPath(file, K::directory, "File"); }),
              QStringLiteral("File, '%1' is not a directory.").arg(file));
    EXPECT_EQ(message([&] { CustomUtil::checkPath(missing, K::any, "Input"); }),
              QStringLiteral("Input, '%1' does not exist.").arg(missing));
    EXPECT_EQ(message([&] { CustomUtil::checkPath(missing, K::directory, false, "Out"); }),
              QStringLiteral("Out, '%1' is not a directory.").arg(missing));
    EXPECT_EQ(message([&] { CustomUtil::checkFileURL(QUrl::fromLocalFile(missing), K::any, "U"); }),
              QStringLiteral("U, '%1' does not exist.").arg(missing));
}

TEST(CustomUtilText, ColoursAndPrinters)
{
    EXPECT_EQ(escapeCode(PrintColor::normal), QStringLiteral("\x1b[0m"));
    EXPECT_EQ(escapeCode(PrintColor::black), QStringLiteral("\x1b[0;30m"));
    EXPECT_EQ(escapeCode(PrintColor::darkGray), QStringLiteral("\x1b[1;30m"));
    EXPECT_EQ(escapeCode(PrintColor::lightGreen), QStringLiteral("\x1b[1;32m"));
    EXPECT_EQ(escapeCode(PrintColor::lightGray), QStringLiteral("\x1b[0;37m"));
    EXPECT_EQ(escapeCode(PrintColor::white), QStringLiteral("\x1b[1;37m"));
    EXPECT_EQ(printColorFromRaw(16), PrintColor::white);
    EXPECT_FALSE(printColorFromRaw(17).has_value());

    testing::internal::CaptureStdout();
    CustomUtil::printLine("hi", PrintColor::lightGreen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[1;32mhi\x1b[0m\n");
    testing::internal::CaptureStderr();
    CustomUtil::printErrorLine("bad");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\x1b[1;31mbad\x1b[0m\n");
}

TEST(ShellCommands, CollectsWholeOutput)
{
    CommandResult hello = CustomUtil::runShellCommand("echo hello");
    EXPECT_EQ(hello.output, QLatin1String("hello\n"));
    EXPECT_EQ(hello.errorOutput, QString(""));
    EXPECT_EQ(hello.exitCode, 0);

    CommandResult nothing = CustomUtil::runShellCommand("true");
    EXPECT_TRUE(nothing.output.isEmpty());
    EXPECT_TRUE(nothing.errorOutput.isEmpty());

    // More than one pipe read, on both streams, and a failing status.
    CommandResult big = CustomUtil::runShellCommand("yes 0123456789 | head -c 300000; echo oops >&2; exit 3");
    EXPECT_EQ(big.output.size(), 300000);
    EXPECT_EQ(big.errorOutput, QLatin1String("oops\n"));
    EXPECT_EQ(big.exitCode, 3);

    // Invalid UTF-8 reads as the empty text.
    EXPECT_EQ(CustomUtil::runShellCommand("printf '\\377\\376'").output, QString(""));

    CommandResult missing = CustomUtil::runProgram("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.exitCode, -1);
}

TEST(ShellCommands, StreamsChunksWithSplitCharacters)
{
    // "中" is E4 B8 AD; the first two bytes and the last arrive in separate reads: each second write
    // waits until the observer has taken the first (it marks that with a file), so that a busy
    // machine cannot merge them into one read; it waits 30 s at most, far longer than a busy machine
    // takes to hand a read to the observer, so that a runner that holds its reads back to the end
    // fails rather than hangs.
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const QString outputMark = marks.filePath(QStringLiteral("output"));
    const QString errorMark = marks.filePath(QStringLiteral("error"));
    const auto mark = [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    };
    QStringList chunks;
    QString errors;
    int errorChunks = 0;
    const QString awaitMark =
        QStringLiteral("end=$(( $(date +%s) + 30 )); while [ ! -e '%1' ] && [ $(date +%s) -lt $end ]; do sleep 0.01; done; ");
    // The error output is written first, alone: its first part reaches the observer while the
    // output has nothing yet.
    const int status = CustomUtil::runAndWaitCommand(
        QStringLiteral("printf 'e\\303' >&2; ") + awaitMark.arg(errorMark) + QStringLiteral("printf '\\251' >&2; printf 'a\\344\\270'; ")
            + awaitMark.arg(outputMark) + QStringLiteral("printf '\\255b\\n'"),
        [&](const QString &chunk) {
            chunks << chunk;
            mark(outputMark);
        },
        [&](const QString &chunk) {
            errors += chunk;
            ++errorChunks;
            mark(errorMark);
        });
    EXPECT_EQ(status, 0);
    EXPECT_GE(chunks.size(), 2);
    EXPECT_EQ(chunks.join(QString()), QString::fromUtf8("a中b\n"));
    for (const QString &chunk : chunks)
        EXPECT_FALSE(chunk.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(errors, QString::fromUtf8("eé"));
    EXPECT_EQ(errorChunks, 2);

    int calls = 0;
    CustomUtil::runAndWaitCommand("true", [&](const QString &) { ++calls; }, [&](const QString &) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ShellCommands, TimeLimitFromAWorkerThread)
{
    // The main thread is blocked in join() the whole time: the limit needs nothing from it.
    std::atomic<int> handlerCalls{0};
    CommandResult result;
    std::thread worker([&] {
        result = CustomUtil::runShellCommand("echo early; sleep 20", 0.3, [&] { ++handlerCalls; });
    });
    worker.join();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.output, QString(""));
    EXPECT_EQ(result.errorOutput, QString(""));
    // The handler was queued on the main thread.
    EXPECT_EQ(handlerCalls.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(handlerCalls.load(), 1);

    // A command that answers the termination by exiting 0 at once is still one ended by its limit,
    // and one that ignores it is killed.
    struct Case { const char *name; QString command; };
    const Case cases[] = {
        {"exits 0 on TERM", QStringLiteral("trap 'kill $! 2>/dev/null; echo late; exit 0' TERM; echo early; "
                                           "sleep 20 >/dev/null & wait")},
        {"ignores TERM", QStringLiteral("trap '' TERM; echo early; while :; do sleep 0.05; done")},
    };
    for (const Case &c : cases) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", collected"));
            CommandResult ended;
            std::thread run([&] {
                if (streamed) {
                    QString seen;
                    ended.exitCode = CustomUtil::streamOutputOfTask(
                        CustomUtil::shellTaskWithCommand(c.command), 0.3, {},
                        [&](const QString &text) { seen += text; }, {});
                    ended.output = seen;
                    ended.timedOut = ended.exitCode == -1;
                } else {
                    ended = CustomUtil::runShellCommand(c.command, 0.3);
                }
            });
            run.join();
            EXPECT_TRUE(ended.timedOut);
            EXPECT_EQ(ended.exitCode, -1);
            EXPECT_FALSE(ended.output.contains("late"));
        }
    }

    // Zero or a negative limit never ends the command.
    EXPECT_EQ(CustomUtil::runShellCommand("sleep 0.2; echo done", 0).output, QLatin1String("done\n"));
    EXPECT_EQ(CustomUtil::runShellCommand("sleep 0.2; echo done", -1).output, QLatin1String("done\n"));
}

// A stuck tool called from the main thread ends at its limit, and the main thread's event loop
// keeps turning while it waits (timers fire; user input waits for the end).
TEST(ShellCommands, TimeLimitOnTheMainThreadWhileEventsTurn)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + path);
    qputenv("TESSIV_TOOL_FAIL", "hang:diskutil");
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    int handlerCalls = 0;
    const CommandResult stuck = CustomUtil::runProgram("diskutil", {"info", "/dev/disk0"}, 0.3, [&] { ++handlerCalls; });
    EXPECT_TRUE(stuck.started);
    EXPECT_TRUE(stuck.timedOut);
    EXPECT_EQ(stuck.exitCode, -1);
    EXPECT_EQ(stuck.output, QString(""));
    EXPECT_EQ(handlerCalls, 1); // on the main thread, before the call returned
    EXPECT_GT(ticks, 0);

    // The test cap shortens a long limit.
    CustomUtil::setTimeLimitCapForTesting(0.2);
    EXPECT_TRUE(CustomUtil::runProgram("diskutil", {"info", "/dev/disk0"}, 3600).timedOut);
    CustomUtil::setTimeLimitCapForTesting(0);

    // A tool that answers in time is read whole, in pieces, on the main thread too.
    qputenv("TESSIV_TOOL_FAIL", "");
    qputenv("TESSIV_TOOL_CHUNK", "64");
    qputenv("TESSIV_TOOL_CHUNK_PAUSE_MS", "1");
    const CommandResult answered = CustomUtil::runProgram("diskutil", {"info", "/dev/disk0"}, 30);
    qunsetenv("TESSIV_TOOL_CHUNK");
    qunsetenv("TESSIV_TOOL_CHUNK_PAUSE_MS");
    qunsetenv("TESSIV_TOOL_FAIL");
    qputenv("PATH", path);
    EXPECT_FALSE(answered.timedOut);
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_TRUE(answered.output.contains("Disk Size")) << answered.output.toStdString();
}

namespace {

// The macOS tool stand-ins first on the PATH, their system_profiler stuck (with a helper it starts,
// both deaf to SIGTERM), until the returned guard goes.
[[nodiscard]] auto stuckSystemProfilerFirstOnPath()
{
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + path);
    qputenv("TESSIV_TOOL_FAIL", "stuck:system_profiler");
    return qScopeGuard([path = std::move(path)] {
        qunsetenv("TESSIV_TOOL_FAIL");
        qputenv("PATH", path);
    });
}

} // namespace

// A tool stuck with a helper it started, both deaf to SIGTERM, run through the shell as the probes
// run it: its time limit ends the tool and everything it started, wherever the call waits. The
// limit is the program's own clock, which a busy machine can let pass before the tool has started
// its helper: each try leaves nothing running, and the limit doubles until a try has seen the
// tool's helper start before it.
TEST(ShellCommands, TimeLimitEndsTheToolAndEverythingItStarted)
{
    const auto restore = stuckSystemProfilerFirstOnPath();
    const ProcessMark mark;
    for (const bool onMainThread : {true, false}) {
        SCOPED_TRACE(onMainThread ? "waiting on the main thread" : "waiting on a worker");
        qsizetype mostSeen = 0;
        for (double limit = 0.5; mostSeen < 2 && limit <= 32; limit *= 2) {
            SCOPED_TRACE(limit);
            // While the call waits, the shell, the tool and the tool's child are seen running.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] { mostSeen = qMax(mostSeen, mark.living().size()); });
            watch.start(20);
            CommandResult result;
            std::atomic<bool> returned{false};
            const auto call = [&] {
                result = CustomUtil::runShellCommand("system_profiler SPHardwareDataType", limit);
                returned = true;
            };
            if (onMainThread) {
                call();
            } else {
                std::thread worker(call);
                EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 120000));
                worker.join();
            }
            watch.stop();
            EXPECT_TRUE(result.timedOut);
            EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "left running after the limit";
        }
        EXPECT_GE(mostSeen, 2) << "the stuck tool and its child were never seen";
    }
}

// A run ends with its whole group whatever became of its leader: the shell that leads it ends
// (of its own, a tool left running in the background; or by a signal from outside while its tool
// runs) while the tool it started, stuck with a helper and deaf to SIGTERM, is left in the group.
// The run still ends it.
TEST(ShellCommands, ARunEndsWithItsGroupWhateverBecameOfItsLeader)
{
    const auto restore = stuckSystemProfilerFirstOnPath();
    struct Case
    {
        const char *name;
        const char *command;
        // SIGTERM to the shell once the tool and its child run; 0: none.
        int signalToLeader;
    };
    const Case cases[] = {{"the shell ends of its own", "system_profiler SPHardwareDataType & sleep 0.3", 0},
                          {"SIGTERM to the shell", "system_profiler SPHardwareDataType; true", SIGTERM},
                          {"SIGKILL to the shell", "system_profiler SPHardwareDataType; true", SIGKILL}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessMark mark;
        std::atomic<bool> returned{false};
        std::thread signaller([&] {
            if (c.signalToLeader == 0)
                return;
            // The shell, the tool and the tool's child.
            while (!returned && mark.living().size() < 3)
                QThread::msleep(5);
            for (const qint64 pid : mark.living()) {
                QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
                if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "sh")
                    ::kill(pid_t(pid), c.signalToLeader);
            }
        });
        const CommandResult result = CustomUtil::runShellCommand(QString::fromLatin1(c.command), 30);
        returned = true;
        signaller.join();
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut) << "the run waited for its time limit";
        const QList<qint64> left = mark.livingAfterKills();
        EXPECT_EQ(left, QList<qint64>{}) << "left running after the run";
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

TEST(MainThread, RunsAtOnceOnMainAndQueuesFromWorkers)
{
    bool ran = false;
    CustomUtil::runOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> workerReturned{false};
    std::atomic<bool> ranOnMain{false};
    QThread *mainThread = QThread::currentThread();
    // A real thread (a QFuture may run its task inline in waitForFinished).
    std::thread worker([&] {
        CustomUtil::runOnMainThread([&] { ranOnMain = QThread::currentThread() == mainThread; });
        workerReturned = true;
    });
    worker.join(); // the main thread is blocked here, so the block cannot have run yet
    EXPECT_TRUE(workerReturned);
    EXPECT_FALSE(ranOnMain);
    for (int i = 0; i < 250 && !ranOnMain; ++i)
        QTest::qWait(20);
    EXPECT_TRUE(ranOnMain);
}

TEST(Notification, ScriptQuotesItsTexts)
{
    EXPECT_EQ(CustomUtil::notificationScript("Title", "Body", false),
              QStringLiteral("display notification \"Body\" with title \"Title\""));
    EXPECT_EQ(CustomUtil::notificationScript("Title", "Body", true),
              QStringLiteral("display notification \"Body\" with title \"Title\" sound name \"\""));
    // A quote in a text cannot end the literal early.
    EXPECT_EQ(CustomUtil::notificationScript("a\" & do shell script \"x", "b\\", false),
              QStringLiteral("display notification \"b\\\\\" with title \"a\\\" & do shell script \\\"x\""));
}
