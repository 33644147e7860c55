// Once the program's end has begun, nothing is shown or answered: every way of showing an alert
// answers nothing and shows no window, and every completion that arrives then (an opener's, a
// request's, a script run's) calls nothing. And the program itself: Help with an opener that keeps
// running (no desktop), then a SIGTERM, two, a crash or SIGKILL, ends it at once with the status
// of its end, and nothing of it is left.
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "exams/power/fan_speed_script.h"
#include "platform/sim_control.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/requests_under_way.h"
#include "shell/menu_controller.h"
#include "shell/shell_alerts.h"
#include "shell/test_view_controller.h"
#include "support/exam_service_fixture.h"
#include "support/fake_launcher.h"
#include "support/process_mark.h"
#include "support/thread_stacks.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// A window of the program on the screen other than the main window: an alert, a sheet.
QWidget *shownDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top) && top->isVisible())
            return top;
    return nullptr;
}

// Runs the event loop until everything posted before this call has been delivered: a completion
// queued by then has run, or never will.
void deliverWhatIsQueued()
{
    bool reached = false;
    QTimer::singleShot(0, qApp, [&reached] { reached = true; });
    ASSERT_TRUE(QTest::qWaitFor([&reached] { return reached; }, 20000));
}

// The program's main window, shown, with the program's end recorded instead of made. A window
// that shows up is noted and closed at once, so that an alert which should not have been shown
// fails the test instead of waiting for an answer for good.
class EndingProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LaunchAlerts::setTerminatorForTesting([this](int status) { endedWith = status; });
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto *shown = qobject_cast<QDialog *>(shownDialog()); shown && closing) {
                sawWindow = true;
                shown->done(0);
            }
        });
        closer.start(10);
    }
    void TearDown() override
    {
        LaunchAlerts::setTerminatorForTesting({});
        LaunchAlerts::setResponderForTesting({});
        ShellAlerts::setAnswerer({});
    }

    int endedWith = -1;
    bool closing = true;
    bool sawWindow = false;
    QTimer closer;
    QMainWindow window;
    WindowController controller{&window};
};

// Every presenter asked for after the end has begun: no window, no responder or answerer of a
// test asked, no completion called, and a modal alert's answer is "ended, unanswered".
TEST_F(EndingProgram, EveryAlertAskedForOnceTheEndHasBegunAnswersNothing)
{
    const AlertSpec alert{QStringLiteral("Retry?"), QString(), {QStringLiteral("Retry"), QStringLiteral("Quit")}};
    struct Presenter
    {
        const char *name;
        bool scripted; // answered by a test's responder or answerer, else on the screen
        // Asks for the alert; `called` records any answer, completion or responder call.
        std::function<void(bool &called)> present;
    };
    auto *screen = new TestViewController;
    window.setCentralWidget(screen);
    const Presenter presenters[] = {
        {"runModal", false,
         [&](bool &called) { called = LaunchAlerts::runModal(alert) != LaunchAlerts::kEndedUnanswered; }},
        {"runModal", true,
         [&](bool &called) { called = LaunchAlerts::runModal(alert) != LaunchAlerts::kEndedUnanswered; }},
        {"beginSheet", false,
         [&](bool &called) { LaunchAlerts::beginSheet(&window, alert, [&called](int) { called = true; }); }},
        {"beginSheet", true,
         [&](bool &called) { LaunchAlerts::beginSheet(&window, alert, [&called](int) { called = true; }); }},
        {"beginSheet without a window", false,
         [&](bool &called) { LaunchAlerts::beginSheet(nullptr, alert, [&called](int) { called = true; }); }},
        {"openSheet", false,
         [&](bool &called) {
             auto *dialog = new QDialog(&window);
             QObject::connect(dialog, &QDialog::finished, [&called] { called = true; });
             called = LaunchAlerts::openSheet(dialog);
         }},
        {"a screen's sheet", false,
         [&](bool &called) {
             screen->presentSheet(TestViewController::makeSheet(alert.message, QString(), alert.buttons),
                                  [&called](int) { called = true; });
             // A sheet the screen holds would be ended, with its completion, when the screen stops.
             called = called || screen->attachedSheet() != nullptr;
             screen->endAttachedSheet();
         }},
        {"a run's alert", false,
         [&](bool &called) {
             ShellAlerts::show({alert.message, QString(), QStringLiteral("OK")}, [&called] { called = true; });
         }},
        {"a run's alert", true,
         [&](bool &called) {
             ShellAlerts::show({alert.message, QString(), QStringLiteral("OK")}, [&called] { called = true; });
         }},
    };
    for (const Presenter &p : presenters) {
        SCOPED_TRACE(std::string(p.name) + (p.scripted ? " (scripted)" : " (on the screen)"));
        bool called = false;
        bool asked = false;
        if (p.scripted) {
            LaunchAlerts::setResponderForTesting([&asked](const AlertSpec &) {
                asked = true;
                return LaunchAlerts::kFirstButton;
            });
            ShellAlerts::setAnswerer([&asked](const ShellAlerts::Alert &) { asked = true; });
        }
        LaunchAlerts::terminate(0);
        p.present(called);
        deliverWhatIsQueued();
        EXPECT_FALSE(called);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(std::exchange(sawWindow, false));
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_FALSE(LaunchAlerts::isModalAlertOpen());

        LaunchAlerts::setTerminatorForTesting([this](int status) { endedWith = status; }); // not ending any more
        LaunchAlerts::setResponderForTesting({});
        ShellAlerts::setAnswerer({});
    }
    EXPECT_EQ(endedWith, 0);

    // The run's alerts are not left waiting: once the program is not ending, the next one shows.
    bool answered = false;
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});
    ShellAlerts::show({alert.message, QString(), QStringLiteral("OK")}, [&answered] { answered = true; });
    EXPECT_TRUE(answered);
}

// A run's alert on the screen when the end begins: its answer, arriving after, answers nothing,
// and the run's alerts after it are not held up for good by the one never answered.
TEST_F(EndingProgram, ARunsAlertOpenWhenTheEndBeginsIsNeverAnswered)
{
    closing = false;
    bool answered = false;
    ShellAlerts::show({QStringLiteral("The request to the server failed."), QString(), QStringLiteral("OK")},
                      [&answered] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }));
    const QPointer<QWidget> alert = shownDialog();
    LaunchAlerts::terminate(0);
    qobject_cast<QMessageBox *>(alert.data())->buttons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&alert] { return alert.isNull(); }));
    EXPECT_FALSE(answered);

    LaunchAlerts::setTerminatorForTesting([](int) {}); // not ending any more
    bool next = false;
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});
    ShellAlerts::show({QStringLiteral("Sending feedback failed."), QString(), QStringLiteral("OK")},
                      [&next] { next = true; });
    EXPECT_TRUE(next);
}

// Completions started before the end began that arrive after it: none of them is called, and
// nothing is shown.
TEST_F(EndingProgram, EveryCompletionArrivingOnceTheEndHasBegunCallsNothing)
{
    ExamServiceFixture fixture;
    fixture.setEnv("TESSIV_HELP_URL", fixture.baseUrl() + QStringLiteral("help/"));
    QString error;
    ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp18-apple-silicon.json", &error)) << error.toStdString();
    QObject context;
    // The opener still running, found before the end begins; it is done once it is not running.
    QPointer<QProcess> opener;
    const auto findOpener = [&opener] {
        for (QProcess *process : qApp->findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
            if (process->state() != QProcess::NotRunning)
                opener = process;
        return opener != nullptr;
    };
    const auto openerDone = [&opener] {
        return QTest::qWaitFor([&opener] { return !opener || opener->state() == QProcess::NotRunning; }, 20000);
    };
    const auto logged = [](const QString &text) {
        for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs())
            if (line.contains(text))
                return true;
        return false;
    };
    QNetworkReply *reply = nullptr;
    bool replyFinished = false;

    struct Completion
    {
        const char *name;
        std::function<void(bool &called)> start;  // before the end
        std::function<bool()> arrived;             // once the end has begun: true when it came
    };
    const Completion completions[] = {
        {"Help's opener, no browser", [&](bool &) { MenuController().showHelp(); },
         [&] { return findOpener() && openerDone(); }},
        {"a file's opener, no viewer",
         [&](bool &called) { LaunchAlerts::openFile(fixture.caFile(), [&called](bool) { called = true; }); },
         [&] { return findOpener() && openerDone(); }},
        {"a request of the request layer",
         [&](bool &called) {
             CustomAPI::postToServerWithType(17, {}, &context, [&called](const QVariant &, const QVariant &) {
                 called = true;
             });
         },
         [&] {
             return QTest::qWaitFor(
                 [&] { return logged(QStringLiteral("API succeeded")) || logged(QStringLiteral("API failed")); }, 20000);
         }},
        {"a request of a screen",
         [&](bool &called) {
             QNetworkAccessManager *client = RequestsUnderWay::newClient(&context);
             reply = client->get(QNetworkRequest(QUrl(fixture.baseUrl() + QStringLiteral("help/"))));
             RequestsUnderWay::whenFinished(reply, &context, [&called] { called = true; });
             // Connected after the request's own handler, so it runs after it.
             QObject::connect(reply, &QNetworkReply::finished, [&replyFinished] { replyFinished = true; });
         },
         [&] { return QTest::qWaitFor([&] { return replyFinished; }, 20000); }},
        {"the fan script's run",
         [&](bool &called) {
             FanSpeedScript::shared().setFanSpeedForM2(&context, [&called](const CommandResult &) { called = true; });
         },
         [&] { return FanSpeedScript::shared().waitForIdle(); }},
    };
    for (const Completion &c : completions) {
        SCOPED_TRACE(c.name);
        const FakeLauncher launcher(3); // no browser, no viewer
        QuenvoLogSender::sharedInstance().resetForTesting();
        bool called = false;
        bool asked = false;
        ShellAlerts::setAnswerer([&asked](const ShellAlerts::Alert &) { asked = true; });
        LaunchAlerts::setResponderForTesting([&asked](const AlertSpec &) {
            asked = true;
            return LaunchAlerts::kFirstButton;
        });
        c.start(called);
        LaunchAlerts::terminate(0);
        ASSERT_TRUE(c.arrived()) << "the completion never came";
        deliverWhatIsQueued();
        EXPECT_FALSE(called);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(std::exchange(sawWindow, false));
        EXPECT_EQ(shownDialog(), nullptr);

        LaunchAlerts::setTerminatorForTesting([](int) {});
        opener = nullptr;
    }
    FanSpeedScript::shared().restoreAutomaticControl();
    EXPECT_TRUE(FanSpeedScript::shared().waitForIdle());
    platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
}

const char *kHelpMarkerVariable = "TESSIV_HELP_THEN_SIGNAL_MARKER";

} // namespace

// A wait for a program's end turns the event loop meanwhile (the exam service in this process
// answers the program's crash report), so the loop may be what notices the end, before any wait
// for it does: that end counts, at once. A wait that took only QProcess::waitForFinished's answer
// as the end went on for its whole limit, and took an ended program for one that did not end.
TEST(WaitForEnd, AnEndTheEventLoopNoticedFirstCounts)
{
    QProcess program;
    program.start(QStringLiteral("true"), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&program] { return program.state() == QProcess::NotRunning; }, 20000));
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(waitForEnd(program, 5000));
    EXPECT_LT(waited.elapsed(), 1000);
}

// The half that runs on the X server: the program itself, against a local exam service, with an
// opener that keeps running as one without a desktop does. Help is chosen from its menu with the
// pointer, then the program is ended, a row for each kind of end: one SIGTERM, two back to back, a
// crash (SIGABRT, SIGSEGV), SIGKILL. Each ends it within about a second, with its status (a crash
// reported, none otherwise), and leaves nothing: the opener goes with the program whatever ended it.
TEST(HelpThenSignal, OnTheXServer)
{
    const QString marker = qEnvironmentVariable(kHelpMarkerVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only under HelpThenSignalOnX.EndsAtOnceWithItsStatusAndLeavesNothing";
    QFile(marker).open(QIODevice::WriteOnly);
    struct Case
    {
        int signalNumber;
        int times;
    };
    const Case cases[] = {{SIGTERM, 1}, {SIGTERM, 2}, {SIGABRT, 1}, {SIGSEGV, 1}, {SIGKILL, 1}};
    // About a second: the end waits for no tool's limit, no opener, no script.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kEndBoundMs = 4500; // the sanitizers slow the program itself
#else
    constexpr qint64 kEndBoundMs = 1500;
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x%2").arg(QLatin1String(sigabbrev_np(c.signalNumber))).arg(c.times).toStdString());
        const bool crash = c.signalNumber == SIGABRT || c.signalNumber == SIGSEGV;
        ExamServiceFixture fixture;
        fixture.service().setVersion("1.0.0");
        fixture.setEnv("TESSIV_HELP_URL", fixture.baseUrl() + QStringLiteral("help/"));
        fixture.setEnv("TESSIV_PRODUCT_NAME_BASE", QStringLiteral("https://127.0.0.1:9/"));
        fixture.setEnv("TESSIV_ENTRANCE_CODE", QStringLiteral("q3w8e1"));
        fixture.setEnv("PATH", QStringLiteral(TESSIV_BINARY_DIR "/tools/macos-tools:") + qEnvironmentVariable("PATH"));
        const FakeLauncher launcher{FakeLauncher::KeepsRunning{}};
        const ProcessMark mark;

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TESSIV_CONTROL_PANEL"));
        leaveOutLeakCheck(environment);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TESSIV_BINARY_DIR "/src/tessiv"), {});
        ASSERT_TRUE(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });

        // The Help menu is the menu bar's only one, at its left end; its one item opens the page.
        // The launch holds the pointer while it waits for its tools, so the clicks are tried until
        // the opener runs: the menu's title while the menu is not on the screen (a window of the
        // program's more than before), the item once it is.
        QString why;
        ASSERT_TRUE(runXdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^Tessiv$")},
                               &why))
            << why.toStdString();
        const auto click = [&why](int x, int y) {
            return runXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^Tessiv$"), QStringLiteral("mousemove"), QStringLiteral("--window"),
                               QStringLiteral("%1"), QString::number(x), QString::number(y), QStringLiteral("click"),
                               QStringLiteral("1")},
                              &why);
        };
        const auto shownWindows = [&program] {
            QString ids;
            runXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(program.processId())},
                       &ids);
            return ids.split(u'\n', Qt::SkipEmptyParts).size();
        };
        const qsizetype withoutMenu = shownWindows();
        bool opened = false;
        for (int attempt = 0; attempt < 60 && !opened && program.state() == QProcess::Running; ++attempt) {
            if (shownWindows() <= withoutMenu) {
                ASSERT_TRUE(click(20, 10)) << why.toStdString();
                if (!waitUntil([&] { return shownWindows() > withoutMenu; }, 5000))
                    continue;
            }
            ASSERT_TRUE(click(40, 36)) << why.toStdString();
            opened = QTest::qWaitFor([&launcher] { return !launcher.arguments().isEmpty(); }, 1000);
        }
        ASSERT_TRUE(opened) << "Help never started the opener";
        EXPECT_EQ(launcher.arguments(), QStringList{fixture.baseUrl() + QStringLiteral("help/")});

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        for (int i = 0; i < c.times; ++i)
            ::kill(pid_t(program.processId()), c.signalNumber);
        // Before the end answered nothing, the opener's completion showed an alert after the
        // application had gone: the program aborted, and its crash handler ran for over 12 s.
        // The crash report is sent from the main thread while the program waits.
        const bool ended = waitForEnd(program, 60000);
        const qint64 endedAfterMs = sinceSignal.elapsed();
        ASSERT_TRUE(ended) << "the signal did not end the program; where its threads wait:\n"
                           << threadStacksOf(program.processId()).toStdString();
        if (crash || c.signalNumber == SIGKILL) {
            EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(program.exitCode(), c.signalNumber);
        } else {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program crashed";
            EXPECT_EQ(program.exitCode(), 128 + c.signalNumber);
        }
        EXPECT_LT(endedAfterMs, kEndBoundMs) << "the end waited";
        EXPECT_EQ(fixture.service().requestsTo(exam_service::kPathCrash).empty(), !crash)
            << (crash ? "the crash was not reported" : "a crash was reported");
        EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "the opener, or a tool, outlived the program";
    }
}

TEST(HelpThenSignalOnX, EndsAtOnceWithItsStatusAndLeavesNothing)
{
    if (!qEnvironmentVariable(kHelpMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    expectHalfPassesUnderXvfb(QStringLiteral("HelpThenSignal.OnTheXServer"), kHelpMarkerVariable, 240000,
                              "the program did not end");
}
