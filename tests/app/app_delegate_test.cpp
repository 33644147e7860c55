// The exam state holder: recent messages, the registry dump and its JSON clean-up, the volume
// probe, the CPU-load processes it ends and the forced fans it gives back at quit, and the main
// window's fit.
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <csignal>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "app/timer_seam.h"
#include "exams/power/cpu_load.h"
#include "exams/power/fan_speed_script.h"
#include "platform/screens.h"
#include "platform/sim_control.h"
#include "probes/smc_temperatures.h"
#include "service/quenvo_log_sender.h"

namespace {

TEST(AppDelegate, KeepsTheLast50MessagesWithTheirTime)
{
    // Virtual time fixes every message's stamp to 09:08:07.654.
    TimeSeam::enableVirtualTime(QDateTime(QDate(2024, 1, 1), QTime(9, 8, 7, 654)));
    AppDelegate delegate;
    // An empty message is not kept.
    delegate.addCustomMessage("");
    EXPECT_TRUE(delegate.customMessages().isEmpty());
    for (int i = 1; i <= 51; ++i)
        delegate.addCustomMessage(QStringLiteral("line %1").arg(i));
    const QStringList lines = delegate.customMessages();
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.first(), "09:08:07.654\tline 2");
    EXPECT_EQ(lines.last(), "09:08:07.654\tline 51");
    // Later tests use the real clock again.
    TimeSeam::disableVirtualTime();
}

TEST(AppDelegate, SharedInstanceIsNullUntilRecorded)
{
    // Clears whatever an earlier test recorded.
    AppDelegate::setShared(nullptr);
    EXPECT_EQ(AppDelegate::shared(), nullptr);
    {
        // Destroying this delegate must also clear the recorded pointer.
        AppDelegate delegate;
        AppDelegate::setShared(&delegate);
        EXPECT_EQ(AppDelegate::shared(), &delegate);
    }
    EXPECT_EQ(AppDelegate::shared(), nullptr); // a destroyed delegate is not left behind
}

TEST(AppDelegate, JsonCleanUpKeepsEveryElement)
{
    // UTC so the converted time ends in "Z", with milliseconds written.
    const QDateTime when(QDate(2023, 7, 1), QTime(12, 0), Qt::UTC);
    QVariantMap props{
        {"data", QByteArray("\x01\x02", 2)},
        {"mixed", QVariantList{QByteArray("ab"), "text", 5,
                               QVariantList{QByteArray("c"), "inner"},
                               QVariantMap{{"d", QByteArray("d")}}}},
        {"nested", QVariantMap{{"when", when}, {"n", 1}}},
    };
    // Works in place at every depth, in lists and maps: byte arrays become Base64 text and
    // date-times ISO 8601 text; text and numbers stay.
    AppDelegate::transformAllUnsupportedDataForJSON(props);
    const QVariantMap expected{
        {"data", "AQI="},
        {"mixed", QVariantList{"YWI=", "text", 5, QVariantList{"Yw==", "inner"},
                               QVariantMap{{"d", "ZA=="}}}},
        {"nested", QVariantMap{{"when", "2023-07-01T12:00:00.000Z"}, {"n", 1}}},
    };
    // Comparing as JSON documents makes values JSON writes alike compare equal, whatever their
    // variant type.
    EXPECT_EQ(QJsonDocument::fromVariant(props), QJsonDocument::fromVariant(expected));
}

TEST(AppDelegate, DumpsTheWholeRegistryAsJsonTexts)
{
    AppDelegate delegate;
    // Reads the registry of the machine running the test.
    delegate.readAllIOreg();
    const QVariantList dump = delegate.IORegDictArray();
    ASSERT_GT(dump.size(), 10);
    int withData = 0;
    for (const QVariant &entry : dump) {
        const QVariantMap one = entry.toMap();
        // Every entry is a one-key map whose value is the text of a JSON object; the key is
        // printed when it is not.
        ASSERT_EQ(one.size(), 1);
        const QJsonDocument json = QJsonDocument::fromJson(one.first().toString().toUtf8());
        ASSERT_TRUE(json.isObject()) << one.firstKey().toStdString();
        // Counts texts with a Base64 value ending in "==" just before its quote; only data whose
        // length leaves 1 over when divided by 3 ends so, e.g. one byte gives four characters
        // ending "==".
        withData += one.first().toString().contains("==\"") ? 1 : 0;
    }
    EXPECT_GT(withData, 0); // data properties arrive as Base64 text
}

TEST(AppDelegate, VolumeProbeNotesAUsbDisk)
{
    struct Row
    {
        QString bundle;
        QString volume;
        bool inUsb;
    };
    const QList<Row> rows{
        {"/Volumes/STICK/Tessiv.app", "/Volumes/STICK", true},
        {"/Applications/Tessiv.app", "/", false},
    };
    for (const Row &row : rows) {
        // A bundle under /Volumes/<name> gives that volume, one anywhere else gives "/".
        EXPECT_EQ(AppDelegate::volumePathForBundlePath(row.bundle), row.volume);
        AppDelegate delegate;
        // The flag starts opposite to the expected value, so only VolumeInfo can make the check
        // pass.
        delegate.setIsInUSB(!row.inUsb);
        delegate.VolumeInfo(row.volume);
        EXPECT_EQ(delegate.isInUSB(), row.inUsb) << row.volume.toStdString();
    }
    // Emptying the log makes the last pending line the one VolumeInfo("/") writes.
    QuenvoLogSender::sharedInstance().resetForTesting();
    AppDelegate delegate;
    delegate.VolumeInfo("/");
    const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
    EXPECT_TRUE(lines.last().startsWith("Tessiv is in ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(" device"));
    // The root volume must not be reported as a USB device.
    EXPECT_NE(lines.last(), "Tessiv is in USB device");

    // No description for the path: isInUSB keeps its value.
    delegate.setIsInUSB(true);
    delegate.VolumeInfo("/Volumes/NOSUCH");
    EXPECT_TRUE(delegate.isInUSB());
}

TEST(CpuLoad, EndsExactlyItsOwnProcessesAtQuit)
{
    // A `yes` the program did not start must survive the quit, proving only its own processes are
    // ended.
    QProcess foreign; // a `yes` the program did not start
    foreign.setStandardOutputFile(QProcess::nullDevice());
    foreign.start("yes", {});
    ASSERT_TRUE(foreign.waitForStarted());

    CpuLoad &load = CpuLoad::shared();
    // Each stress test starts a process and returns its id; two calls give two different ids.
    const qint64 a = load.CpuStressTest();
    const qint64 b = load.CpuStressTest();
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(load.runningCount(), 2);

    AppDelegate delegate;
    delegate.applicationWillTerminate();
    CustomUtil::resetEndingForTesting();
    EXPECT_EQ(load.runningCount(), 0);
    EXPECT_TRUE(load.processIds().isEmpty());
    // Signal 0 only checks the process exists; a non-zero return means it is gone.
    EXPECT_NE(::kill(static_cast<pid_t>(a), 0), 0);
    EXPECT_EQ(foreign.state(), QProcess::Running);
    foreign.kill();
    foreign.waitForFinished();
}

TEST(AppDelegate, GivesFansTheFanTestForcedBackAtQuit)
{
    // A simulated machine profile supplies the fan readings.
    ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp18-apple-silicon.json"));
    const double idle = readSmcFanSpeed("F0Ac");
    // The fan must start below the F0Mx reading, or forcing could not be seen.
    ASSERT_LT(idle, readSmcFanSpeed("F0Mx"));
    FanSpeedScript::shared().setFanSpeedForM2(); // the fan test of an M1 to M4 is under way
    ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
    // Forced means the two readings are equal.
    ASSERT_EQ(readSmcFanSpeed("F0Ac"), readSmcFanSpeed("F0Mx"));

    AppDelegate delegate;
    delegate.applicationWillTerminate();
    CustomUtil::resetEndingForTesting();
    EXPECT_FALSE(FanSpeedScript::shared().fansForced());
    // After quit the F0Ac reading is back at its idle value.
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), idle);
    // Restores the default profile for later tests.
    platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
    qunsetenv("TESSIV_MACHINE");
}

TEST(WindowController, FitsTheWindowToTheAvailableAreaUnlessFullScreen)
{
    const QRect current(10, 10, 300, 200);
    const QRect available(80, 25, 1840, 1055); // Dock on the left, menu bar on top
    // Not in full screen the frame becomes exactly the available area; in full screen it stays as
    // it was.
    EXPECT_EQ(WindowController::fittedFrame(false, current, available), available);
    EXPECT_EQ(WindowController::fittedFrame(true, current, available), current);

    WindowController controller;
    EXPECT_EQ(controller.window()->windowTitle(), "Tessiv");
    controller.window()->setGeometry(current);
    controller.window()->show();
    // windowDidBecomeMain fits the window to its screen's visible frame.
    controller.windowDidBecomeMain();
    EXPECT_EQ(controller.window()->frameGeometry(),
              platform::screenVisibleFrame(controller.window()->screen()));

    // Becoming the active window fits it again.
    QMainWindow window;
    WindowController attached(&window);
    window.show();
    window.setGeometry(current);
    QEvent activate(QEvent::WindowActivate);
    // The activate event is sent straight to the window, so no real focus change is needed.
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(window.frameGeometry(), platform::screenVisibleFrame(window.screen()));
}

TEST(WindowController, ClosingTheMainWindowEndsTheProgramEvenWithAnotherWindowOpen)
{
    std::vector<int> ended;
    // The terminator records the exit status instead of ending the test process.
    LaunchAlerts::setTerminatorForTesting([&ended](int status) { ended.push_back(status); });
    QMainWindow window;
    WindowController controller(&window);
    window.show();
    // A window of its own that stays open (a sheet left behind, a helper window).
    QWidget other;
    other.show();
    // Closing the main window alone must end the program with status 0 while the other window is
    // still open.
    window.close();
    // The real terminator is back before any expectation can fail.
    LaunchAlerts::setTerminatorForTesting({});
    EXPECT_EQ(ended, std::vector<int>{0});
}

} // namespace
