// The crash handler: the report's texts, one report per run, the signal burst rule, and a child
// process that really crashes, reports once and ends.
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>

#include "app/app_delegate.h"
#include "app/crash_handler.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"
#include "support/exam_service_fixture.h"

namespace {

// Each test starts from a cleared crash handler and log sender, with this fixture's delegate as
// the shared one and a fixed virtual clock, so the expected report texts can spell out their
// timestamps.
class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler keeps per-run state (whether a report was sent, the signal burst). Without
        // this reset, an earlier test's report would silence this one.
        UncaughtExceptionHandler::resetForTesting();
        QuenvoLogSender::sharedInstance().resetForTesting();
        AppDelegate::setShared(&delegate);
        TimeSeam::enableVirtualTime(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
    }
    void TearDown() override
    {
        // Undone in reverse order, so the shared delegate pointer is cleared before the delegate
        // member is destroyed.
        TimeSeam::disableVirtualTime();
        AppDelegate::setShared(nullptr);
        UncaughtExceptionHandler::resetForTesting();
    }
    ExamServiceFixture fixture;
    AppDelegate delegate;
};

TEST_F(CrashHandlerTest, SendsOneReportPerRunWithRecentLinesNewestFirst)
{
    QObject device;
    device.setProperty("sysSerialNumber", "C02TEST12345");
    device.setProperty("ModelNameFromWeb", "MacBook Pro (15-inch, 2018)");
    delegate.setDeviceInfo(&device);
    for (int i = 1; i <= 60; ++i)
        delegate.addCustomMessage(QStringLiteral("line %1").arg(i));

    CrashException first{"NSRangeException", "index 3 beyond bounds", {"frame 0", "frame 1"}, {}};
    UncaughtExceptionHandler::handleException(first);
    // Blocking: the report has arrived when the call returns.
    auto reports = fixture.service().requestsTo("api/app/crash");
    ASSERT_EQ(reports.size(), 1u);
    const nlohmann::json body = reports[0].body;
    // The timestamp, the reason, then each stack frame, every line ending in a newline.
    EXPECT_EQ(body["CRASH_LOG"], "2024/03/04-05:06:07\nindex 3 beyond bounds\nframe 0\nframe 1\n");
    EXPECT_EQ(body["OS"], "OSX");
    EXPECT_EQ(body["TYPE"], "QMV");
    // Both IMEI and SERIAL come from the device's sysSerialNumber property.
    EXPECT_EQ(body["IMEI"], "C02TEST12345");
    EXPECT_EQ(body["SERIAL"], "C02TEST12345");
    EXPECT_EQ(body["TOKEN"], ""); // before sign-in

    const QString message = QString::fromStdString(body["CRASH_MSG"].get<std::string>());
    EXPECT_TRUE(message.startsWith("Product: MacBook Pro (15-inch, 2018)\n")) << message.toStdString();
    EXPECT_TRUE(message.contains("Log UUID: (null)\nException Description (2024/03/04-05:06:07):\n"
                                 "index 3 beyond bounds\n\nLast messages (Later one first):\n"));
    // section(…, 1) keeps the text after the heading, and SkipEmptyParts drops the empty piece
    // after the final newline.
    const QStringList recent = message.section("Last messages (Later one first):\n", 1)
                                   .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(recent.size(), 50);
    EXPECT_EQ(recent.first(), "05:06:07.000\tline 60");
    EXPECT_EQ(recent.last(), "05:06:07.000\tline 11");

    // A second exception in the same run sends nothing.
    UncaughtExceptionHandler::handleException(first);
    EXPECT_EQ(fixture.service().requestsTo("api/app/crash").size(), 1u);
    // Every handled exception counts, even one that sends no report: two handled, one sent.
    EXPECT_EQ(UncaughtExceptionHandler::crashReportCount(), 2);
}

TEST_F(CrashHandlerTest, StopsReportsFromTheTenthSignalOfABurst)
{
    const CrashException signal = UncaughtExceptionHandler::signalException(SIGSEGV, {"f"});
    EXPECT_EQ(signal.reason, QStringLiteral("SIGSEGV -- 程序無效內存中止信號\n"));
    // Nine signals 5000 ms apart. No gap exceeds five seconds, so they form one burst of nine,
    // counted but sent only once per run.
    for (int i = 1; i <= 9; ++i) {
        UncaughtExceptionHandler::handleException(signal);
        TimeSeam::advance(5000);
    }
    EXPECT_FALSE(UncaughtExceptionHandler::signalReportsStopped());
    EXPECT_EQ(UncaughtExceptionHandler::crashReportCount(), 9);
    // Reaching ten in a burst stops signal reports, and this one is not counted.
    UncaughtExceptionHandler::handleException(signal); // the 10th
    EXPECT_TRUE(UncaughtExceptionHandler::signalReportsStopped());
    EXPECT_EQ(UncaughtExceptionHandler::crashReportCount(), 9);
    // Sixty seconds would begin a new burst, but the stop holds for the rest of the run.
    TimeSeam::advance(60000); // a new burst: reports stay stopped
    UncaughtExceptionHandler::handleException(signal);
    EXPECT_EQ(UncaughtExceptionHandler::crashReportCount(), 9);
    EXPECT_EQ(fixture.service().requestsTo("api/app/crash").size(), 1u);

    // A gap of more than five seconds starts a new burst at 1.
    UncaughtExceptionHandler::resetForTesting();
    // The gaps are 1000 ms, except 5001 ms after the 5th and 10th signals. Bursts therefore run 5,
    // 5, 2 and never reach ten.
    for (int i = 1; i <= 12; ++i) {
        UncaughtExceptionHandler::handleException(signal);
        TimeSeam::advance(i % 5 == 0 ? 5001 : 1000);
    }
    EXPECT_FALSE(UncaughtExceptionHandler::signalReportsStopped());
}

// Runs only as the child of CrashingChildReportsOnceAndEnds.
TEST(CrashChild, Crashes)
{
    // The parent sets this to "signal" or "exception". In a normal test run it is empty and the
    // test skips.
    const QByteArray mode = qgetenv("TESSIV_CRASH_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    static AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    UncaughtExceptionHandler::installUncaughtExceptionHandler();
    // The parent looks for this line in CRASH_MSG, after its time column's tab.
    QuenvoLogSender::sharedInstance().addLog("before the crash", 1u);
    if (mode == "signal") {
        std::raise(SIGSEGV);
    } else {
        // Thrown inside the event loop. The parent passes --gtest_catch_exceptions=0, so gtest
        // does not catch it and it reaches the installed handler.
        QTimer::singleShot(0, [] { throw std::runtime_error("thrown in an event handler"); });
        QCoreApplication::exec();
    }
    ADD_FAILURE() << "the process should have ended";
}

TEST(CrashHandlerProcess, CrashingChildReportsOnceAndEnds)
{
    // A fresh fixture for each mode, so each child's reports are counted on their own.
    for (const char *mode : {"signal", "exception"}) {
        ExamServiceFixture fixture;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSIV_CRASH_CHILD", mode);
        child.setProcessEnvironment(env);
        // Runs this same executable again, with the filter limiting it to CrashChild.Crashes.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=CrashChild.Crashes", "--gtest_catch_exceptions=0"});
        ASSERT_TRUE(child.waitForFinished(30000)) << mode;
        // In both modes the child must end by crashing, not by exiting normally.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << mode;
        const auto reports = fixture.service().requestsTo("api/app/crash");
        ASSERT_EQ(reports.size(), 1u) << mode;
        const std::string log = reports[0].body["CRASH_LOG"];
        const std::string message = reports[0].body["CRASH_MSG"];
        EXPECT_NE(log.find(std::string(mode) == "signal" ? "SIGSEGV" : "thrown in an event handler"),
                  std::string::npos)
            << log;
        EXPECT_NE(message.find("\tbefore the crash"), std::string::npos) << message;
        // The console hears of it too, with the stack after.
        const QByteArray console = child.readAllStandardError();
        const QByteArray said = std::string(mode) == "signal"
            ? QByteArray("Tessiv: fatal signal 11\n")
            : QByteArray("Tessiv: uncaught exception std::runtime_error: thrown in an event handler\n");
        const qsizetype at = console.indexOf(said);
        EXPECT_GE(at, 0) << console.toStdString();
        // Text after the console line must name the test executable, which shows that stack frames
        // were printed.
        EXPECT_TRUE(console.mid(at + said.size()).contains("tests_app")) << "no stack: " << console.toStdString();
    }
}

} // namespace
