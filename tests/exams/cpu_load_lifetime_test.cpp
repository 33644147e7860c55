// The CPU-load processes live exactly as long as the program: a start from a worker thread
// survives that thread, and a program that dies takes its `yes` processes with it.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "exams/power/cpu_load.h"
#include "support/exam_service_fixture.h"

namespace {

// Whether a process still runs: present and not a zombie.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z'
        && line.at(close + 2) != 'X';
}

TEST(CpuLoadLifetime, AStartFromAWorkerThreadOutlivesTheThread)
{
    qint64 pid = 0;
    bool started = false;
    std::thread worker([&] {
        pid = CpuLoad::shared().CpuStressTest();
        started = true;
    });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    worker.join();
    ASSERT_GT(pid, 0);
    // A death signal tied to the worker thread would have ended it when the thread went.
    EXPECT_FALSE(waitUntil([&] { return !isAlive(pid); }, 300));
    CpuLoad::shared().killAll();
    EXPECT_FALSE(isAlive(pid));
}

// Runs only as the child of TheProcessesEndWhenTheProgramDies.
TEST(CpuLoadChild, StartsLoadAndDies)
{
    if (qgetenv("TESSIV_CPU_LOAD_CHILD").isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    const qint64 a = CpuLoad::shared().CpuStressTest();
    const qint64 b = CpuLoad::shared().CpuStressTest();
    std::printf("PIDS %lld %lld\n", static_cast<long long>(a), static_cast<long long>(b));
    std::fflush(stdout);
    std::raise(SIGKILL); // no clean-up runs
}

TEST(CpuLoadLifetime, TheProcessesEndWhenTheProgramDies)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSIV_CPU_LOAD_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CpuLoadChild.StartsLoadAndDies"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QStringList fields = output.section("PIDS ", 1).section('\n', 0, 0).split(' ');
    ASSERT_EQ(fields.size(), 2) << output.toStdString();
    for (const QString &field : fields) {
        const qint64 pid = field.toLongLong();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitUntil([&] { return !isAlive(pid); }, 5000)) << pid;
        if (isAlive(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL); // leave no load behind
    }
}

} // namespace
