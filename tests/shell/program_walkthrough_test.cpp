// The program as an operator meets it, on a simulated notebook against the local exam service:
// launch and sign-in, the overview page's Start, an auto run through the whole list with Pass and
// Fail, the result page with the report, and Open.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/exam_item.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "exams/power/battery_view_controller.h"
#include "platform/sim_control.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"
#include "shell/auto_run_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"
#include "support/browser_recorder.h"
#include "support/screen_test_base.h"
#include "support/signed_in_program.h"
#include "support/exam_service_fixture.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <QSettings>

#include <memory>

namespace {

class ProgramWalkthrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An alert of the launch or sign-in is a failure here; its Retry is not taken.
        LaunchAlerts::setResponderForTesting([this](const AlertSpec &alert) {
            ++launchAlerts;
            ADD_FAILURE() << "alert: " << alert.message.toStdString() << " / " << alert.informative.toStdString();
            return -1;
        });
        LaunchAlerts::setTerminatorForTesting([this](int status) { terminated.push_back(status); });
        ShellAlerts::setAnswerer([this](const ShellAlerts::Alert &) { ++shellAlerts; });
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp18-apple-silicon.json"), &error))
            << error.toStdString();
    }

    void TearDown() override
    {
        program.reset();
        ShellAlerts::setAnswerer({});
        LaunchAlerts::setResponderForTesting({});
        LaunchAlerts::setTerminatorForTesting({});
    }

    template <typename T>
    T *shown()
    {
        return program->shown<T>();
    }

    ExamServiceFixture fixture;
    BrowserRecorder browser;
    std::unique_ptr<SignedInProgram> program = std::make_unique<SignedInProgram>();
    int launchAlerts = 0;
    int shellAlerts = 0;
    std::vector<int> terminated;
};

TEST_F(ProgramWalkthrough, SignInStartAutoRunReportAndOpen)
{
    program->showSignIn();
    ASSERT_TRUE(program->launchToOverview())
        << "the sign-in leads to the overview page; requests to the sign-in: "
        << fixture.service().requestsTo(exam_service::kPathExamStart).size();
    EXPECT_EQ(launchAlerts, 0);

    shown<OverviewPageViewController>()->StartButtonPressed();
    ASSERT_TRUE(waitUntil([this] { return shown<SplitViewController>() != nullptr; }));
    SplitViewController *split = shown<SplitViewController>();
    TabViewController *host = split->pageHost();
    waitUntil([] { return false; }, 300);

    const QStringList keys = program->delegate->allKeys();
    int examRows = 0;
    for (const QString &key : keys)
        if (ExamItem::examItemOfKey(key))
            ++examRows;
    ASSERT_GT(examRows, 3);

    // Auto run through the whole list, Pass twice then Fail, as the operator clicks; the screens
    // that judge by themselves get what they test (five fingers on the trackpad).
    split->topBar()->autoRunButton()->click();
    int screens = 0;
    while (auto *screen = qobject_cast<TestViewController *>(host->currentPage())) {
        // The battery information screen judges the battery by itself, a second after it starts;
        // the Wi-Fi screen judges the simulated Mac's Wi-Fi as soon as its refresh ends.
        const bool judgesItself = qobject_cast<BatteryViewController *>(screen)
            || screen->pageIdentifier() == ExamItem::wifi()->key();
        if (!judgesItself) {
            // A screen that first tells the operator how to work it (the display's click hint)
            // starts once its sheet is answered.
            if (!screen->isTesting() && screen->attachedSheet())
                answerSheet(*screen, 1000);
            ASSERT_TRUE(screen->isTesting()) << screen->pageIdentifier().toStdString();
            if (screen->pageIdentifier() == ExamItem::fiveFingerTouch()->key())
                platform::sim::trackpadTap(5);
            else if (!screen->passButton()->isVisibleTo(screen))
                // A screen that judges the operator's input itself (keys, clicks, the device's
                // own answer) has no Pass or Fail: it passes as the input it waits for would
                // make it (its failure moves on only at the time-out).
                screen->testPassed();
            else
                (++screens % 3 == 0 ? screen->failButton() : screen->passButton())->click();
        }
        ASSERT_TRUE(waitUntil([host, screen] { return host->currentPage() != screen; }))
            << "the auto run moves on from " << screen->pageIdentifier().toStdString();
        ASSERT_LT(screens, 40);
    }
    auto *result = qobject_cast<ResultViewController *>(host->currentPage());
    ASSERT_TRUE(result);
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    ASSERT_TRUE(waitUntil([result] { return result->isReportShown(); }, 30000));

    // Every exam row went up once on its own, and the full set after them.
    const auto updates = fixture.service().requestsTo(exam_service::kPathExamUpdate);
    size_t singles = 0;
    for (const auto &r : updates)
        if (r.body.value("EXAM_ITEMS", nlohmann::json::array()).size() == 1)
            ++singles;
    EXPECT_EQ(singles, size_t(examRows));

    result->openButton()->click();
    ASSERT_TRUE(fixture.waitForRequests(exam_service::kPathExamEnd, 1));
    ASSERT_TRUE(waitUntil([this] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.first(), result->url());
    EXPECT_EQ(shellAlerts, 0);
    EXPECT_TRUE(terminated.empty());
}

} // namespace
