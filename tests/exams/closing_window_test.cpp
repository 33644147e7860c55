// Closing the main window while a test runs on the shown screen: the program ends, and the screen
// is left first, as a page change leaves it: its sheet ends, its test stops without a verdict, and
// its load processes and forced fans are given back. Offscreen the program closes the window
// itself; on a real X server (Xvfb) the close comes as a window manager sends it, the way Qt would
// drop it for a window under a modal dialog.
#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "exams/power/cpu_load.h"
#include "exams/power/fan_speed_script.h"
#include "exams/power/fan_view_controller.h"
#include "probes/smc_temperatures.h"
#include "shell/click_guard.h"
#include "shell/shell_alerts.h"
#include "shell/tab_view_controller.h"
#include "service/quenvo_log_sender.h"
#include "support/exam_service_fixture.h"
#include "support/process_mark.h"
#include "support/screen_test_base.h"
#include "support/xvfb_child.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

namespace sim = platform::sim;

const char *kMarkerVariable = "TESSIV_CLOSING_WINDOW_XVFB_MARKER";
const char *kIntel = "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz";

class ClosingWindow : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        LaunchAlerts::setTerminatorForTesting([this](int status) { ended.push_back(status); });
        resetFanCountPublished();
    }
    void TearDown() override
    {
        controller.reset();
        window.reset();
        CpuLoad::shared().killAll();
        FanSpeedScript::shared().waitForIdle();
        LaunchAlerts::setTerminatorForTesting({});
        sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
        resetFanCountPublished();
        ScreenTestBase::TearDown();
    }

    // The main window with the page host showing the fan screen, as a run shows it.
    FanViewController *openFanScreen(const char *profile, const char *processor)
    {
        controller.reset();
        window.reset();
        resetFanCountPublished();
        useMachine(profile);
        facts.setProperty("sysProcessorName", QString::fromLatin1(processor));
        delegate.setDeviceInfo(&facts);
        delegate.setAllKeys({QStringLiteral("Fan")});
        delegate.setCheckKeys({-1});
        delegate.setInitialed(true);
        marks.clear();
        ended.clear();
        window = std::make_unique<QMainWindow>();
        controller = std::make_unique<WindowController>(window.get());
        auto *host = new TabViewController({QStringLiteral("Fan")}, [](const QString &id) -> QWidget * {
            return id == QLatin1String("Fan") ? new FanViewController : nullptr;
        });
        window->setCentralWidget(host);
        window->resize(1000, 700);
        window->show();
        host->viewWillAppear();
        host->viewDidAppear();
        return qobject_cast<FanViewController *>(host->currentPage());
    }

    // Moves virtual time on in quarter seconds, letting worker results arrive in between.
    static void run(int seconds)
    {
        for (int i = 0; i < seconds * 4; ++i) {
            TimeSeam::advance(250);
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // Starts the fan test with the first fan already at half speed: the high-start warning
    // comes up as a sheet while the load runs.
    void startWithWarning(FanViewController *fan)
    {
        sim::setSmcValue(QStringLiteral("F0Ac"), 2160 + (5927 - 2160) * 0.5);
        run(1);
        fan->startButtonPressed();
        ASSERT_TRUE(fan->attachedSheet());
        ASSERT_GT(CpuLoad::shared().runningCount(), 0);
    }

    QObject facts;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<WindowController> controller;
    std::vector<int> ended;
};

TEST_F(ClosingWindow, EndsTheProgramAndTheShownTestGivesBackItsSheetLoadAndFans)
{
    {
        SCOPED_TRACE("Intel: the high-start sheet up, the load running");
        FanViewController *fan = openFanScreen("mbp15-intel-touchbar", kIntel);
        ASSERT_TRUE(fan);
        startWithWarning(fan);
        // The sheet holds the window: a click on it (Stop, long after the screen changed) does not
        // reach the screen.
        TimeSeam::advance(ClickGuard::kGuardMs);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          fan->startButton()->mapTo(window.get(), fan->startButton()->rect().center()));
        EXPECT_TRUE(fan->isTesting());

        window->close();
        EXPECT_EQ(ended, std::vector<int>{0});
        EXPECT_FALSE(fan->attachedSheet());
        EXPECT_FALSE(fan->isTesting());
        EXPECT_EQ(marks, QStringList{QStringLiteral("Fan:-1")}) << "no verdict";
        EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
    }
    {
        SCOPED_TRACE("Apple silicon: the fans forced by the script");
        FanViewController *fan = openFanScreen("mbp18-apple-silicon", "Apple M1 Pro");
        ASSERT_TRUE(fan);
        run(1);
        const double idle = readSmcFanSpeed(QStringLiteral("F0Ac"));
        fan->startButtonPressed();
        ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
        ASSERT_TRUE(FanSpeedScript::shared().fansForced());

        window->close();
        EXPECT_EQ(ended, std::vector<int>{0});
        EXPECT_FALSE(fan->isTesting());
        EXPECT_EQ(marks, QStringList{QStringLiteral("Fan:-1")}) << "no verdict";
        // Once the end has begun no script starts: the fans are given back by the program's last
        // steps, as the application takes them when it quits.
        delegate.applicationWillTerminate();
        ASSERT_TRUE(FanSpeedScript::shared().waitForIdle());
        EXPECT_FALSE(FanSpeedScript::shared().fansForced());
        EXPECT_EQ(readSmcFanSpeed(QStringLiteral("F0Ac")), idle);
    }
}

// A close while the fan script hangs on an SMC that never answers: the script and its SMC tool
// end with their process group, the fans' restore hangs as well and gets a short limit of its
// own, and the program is gone within about 3 s, leaving nothing of either script behind.
TEST_F(ClosingWindow, WhileTheFanScriptHangsTheProgramEndsWithinSecondsAndLeavesNothing)
{
    FanViewController *fan = openFanScreen("mbp18-apple-silicon", "Apple M1 Pro");
    ASSERT_TRUE(fan);
    run(1); // the screen has read the fans: the SMC's socket is open
    sim::injectFailure(QStringLiteral("smc.socket.silent"));
    QuenvoLogSender::sharedInstance().resetForTesting();
    const ProcessMark mark;
    const auto cleanUp = qScopeGuard([] {
        sim::clearFailures();
        CustomUtil::resetEndingForTesting();
    });

    fan->startButtonPressed();
    // The program's end as in use: the close ends every tool and script run and quits, and the
    // application, about to quit, gives the fans back. (A local loop stands in for the
    // application's, which a test cannot run again once it has quit.)
    QEventLoop loop;
    LaunchAlerts::setTerminatorForTesting([&](int status) {
        ended.push_back(status);
        CustomUtil::endAllTools();
        loop.quit();
    });
    bool closed = false;
    QElapsedTimer sinceClose;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The script's shell and the SMC tool under it wait for the controller.
        if (!closed && mark.living().size() >= 2) {
            closed = true;
            sinceClose.start();
            window->close();
        }
    });
    closer.start(20);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // the script never started
    loop.exec();
    closer.stop();
    delegate.applicationWillTerminate();
    const qint64 endedAfterMs = sinceClose.elapsed();

    ASSERT_TRUE(closed);
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_LT(endedAfterMs, 3500) << "the end waited for the hung scripts";
    EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "scripts left running";
    const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.contains(QLatin1String("Fan speed script (auto) gave no answer within 2 s"));
    })) << "the fans' restore was not tried";
}

// The half that runs on the X server.
TEST_F(ClosingWindow, OnTheXServer)
{
    const QString marker = qEnvironmentVariable(kMarkerVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only under ClosingWindowOnX.TheWindowManagersCloseEndsTheProgramUnderASheet";
    QFile(marker).open(QIODevice::WriteOnly);
    FanViewController *fan = openFanScreen("mbp15-intel-touchbar", kIntel);
    ASSERT_TRUE(fan);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    startWithWarning(fan);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fan->attachedSheet()));

    ASSERT_TRUE(closeAsTheWindowManager(window->winId()));
    ASSERT_TRUE(waitUntil([this] { return !ended.empty(); })) << "the close never reached the program";
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_FALSE(fan->attachedSheet());
    EXPECT_FALSE(fan->isTesting());
    EXPECT_EQ(CpuLoad::shared().runningCount(), 0);
}

QMessageBox *visibleAlert()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            return box;
    return nullptr;
}

// Closes `window` as the window manager does as soon as an alert is up. A close that is lost
// leaves the alert up: it is then answered after a while, so that the test ends and says so. The
// watch ends with the returned timer.
std::unique_ptr<QTimer> closeOnceAnAlertIsUp(QMainWindow *window)
{
    auto poll = std::make_unique<QTimer>();
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [timer = poll.get(), polls, window] {
        QMessageBox *alert = visibleAlert();
        if (*polls == 0) {
            if (alert) {
                ++*polls;
                closeAsTheWindowManager(window->winId());
            }
            return;
        }
        if (alert && ++*polls > 100) {
            alert->buttons().first()->click();
            timer->stop();
        }
    });
    poll->start(50);
    return poll;
}

// The half that runs on the X server: closes under a run alert, then under the launch's alert.
TEST_F(ClosingWindow, OnTheXServerUnderAlerts)
{
    const QString marker = qEnvironmentVariable(kMarkerVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only under ClosingWindowOnX.TheWindowManagersCloseEndsTheProgramUnderAnAlert";
    QFile(marker).open(QIODevice::WriteOnly);
    ExamServiceFixture service;
    service.service().queueAnswers(exam_service::kPathVersion,
                                   {exam_service::Answer::raw(500, "<html>Internal error</html>", "text/html")});
    service.service().setVersion("1.0.0");
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<WindowController>(window.get());
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    {
        SCOPED_TRACE("a refused result's alert");
        bool answered = false;
        ShellAlerts::show({QStringLiteral("The request to the server failed."), QStringLiteral("Error 500"),
                           QStringLiteral("OK")},
                          [&answered] { answered = true; });
        const auto watch = closeOnceAnAlertIsUp(window.get());
        ASSERT_TRUE(waitUntil([this] { return !ended.empty() || !visibleAlert(); }, 20000));
        EXPECT_EQ(ended, std::vector<int>{0});
        EXPECT_FALSE(answered) << "the close answered the alert instead of ending the program";
        // The alert is answered now, so that the next one can open.
        if (QMessageBox *alert = visibleAlert())
            alert->buttons().first()->click();
    }
    LaunchAlerts::setTerminatorForTesting([this](int status) { ended.push_back(status); });
    ended.clear();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    {
        SCOPED_TRACE("the launch's version check refused");
        const auto watch = closeOnceAnAlertIsUp(window.get());
        EXPECT_FALSE(LaunchSequence::CheckNewVersion());
        EXPECT_EQ(ended, std::vector<int>{0});
        EXPECT_EQ(service.service().requestsTo(exam_service::kPathVersion).size(), 1u) << "tried again after the close";
    }
}

// Runs the half `test` on an X server of its own.
void runTheHalfOnTheXServer(const QString &test)
{
    expectHalfPassesUnderXvfb(test, kMarkerVariable, 120000, "the run under Xvfb did not end");
}

TEST(ClosingWindowOnX, TheWindowManagersCloseEndsTheProgramUnderASheet)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    runTheHalfOnTheXServer(QStringLiteral("ClosingWindow.OnTheXServer"));
}

TEST(ClosingWindowOnX, TheWindowManagersCloseEndsTheProgramUnderAnAlert)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    runTheHalfOnTheXServer(QStringLiteral("ClosingWindow.OnTheXServerUnderAlerts"));
}

} // namespace
