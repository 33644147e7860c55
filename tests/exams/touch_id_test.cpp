// The Touch ID screen against the simulated Mac's local authentication: the table of outcomes on
// three machines, extra 30 once per Start, and replies that come after Stop or for an old context.
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "exams/input/touch_id_view_controller.h"
#include "platform/local_authentication.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;
using platform::AuthPolicy;

// Fixture for a TouchIdViewController shown but not yet appeared; tests pick a profile with use,
// then call show and press Start themselves.
class TouchId : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        // The delegate keeps a pointer to this member; TearDown sets it back to nullptr before the
        // fixture and its QObject go away.
        delegate.setDeviceInfo(&deviceInfo);
        // The serial that ExtraThirtyGoesOutOncePerStart expects as the IMEI of every request.
        deviceInfo.setProperty("sysSerialNumber", "C02X1234JG5J");
        delegate.setExamToken("token-9");
        // TouchID is at index 2, between separators marked -3; TestViewController::statusOfMark
        // reads checkKeys()[2] later.
        delegate.setAllKeys({"ForceTouch", "separator", "TouchID", "separator", "Camera"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        screen = std::make_unique<TouchIdViewController>();
        screen->show();
    }
    void TearDown() override
    {
        dropScreen(screen);
        // Every prompt still up is answered with -2 until none remains; processEvents then
        // delivers the queued replies, so none reaches the next test.
        while (sim::answerAuthentication(-2)) {
        }
        QCoreApplication::processEvents();
        AutoRunControl::AutoRun()->setRunning(false);
        delegate.setDeviceInfo(nullptr);
        sim::reset();
        ScreenTestBase::TearDown();
    }
    void use(const char *profile)
    {
        ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile)));
    }
    void show()
    {
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // The operator's answer at the prompt, and its hand-over to the main thread.
    void answer(int code)
    {
        // answerAuthentication only queues the reply for the main thread; processEvents hands it
        // over, so the mark is there when answer returns.
        ASSERT_TRUE(sim::answerAuthentication(code));
        QCoreApplication::processEvents();
    }
    QString status() const { return screen->touchIdStatus()->text(); }
    int row() const { return delegate.SelectedRow().value_or(-99); }

    // The extras go to a local service, one for the suite (its certificate takes a while to make).
    static void SetUpTestSuite() { service = std::make_unique<ExamServiceFixture>(); }
    // The service lives across all tests of the suite; ExtraThirtyGoesOutOncePerStart filters its
    // requests by token.
    static void TearDownTestSuite() { service.reset(); }
    static inline std::unique_ptr<ExamServiceFixture> service;
    QObject deviceInfo;
    std::unique_ptr<TouchIdViewController> screen;
};

TEST_F(TouchId, OutcomeTableOnThreeMachines)
{
    // prompt: the code is the answer at the prompt; check: the biometrics policy check fails with
    // the code; oldSystem: macOS 10.12.1.
    enum Where { prompt, check, oldSystem };
    struct Case
    {
        const char *name;
        Where where;
        int code;          // the prompt's answer, or the availability error
        int mark;          // -1: no verdict, the test goes on
        // nullptr where the prompt's answer gives no verdict; those rows end at the time-out
        // instead.
        const char *statusKey;
    };
    // Prompt answers -1 and -10 leave the test running, -2 and -3 share the cancel text; check
    // codes -5, -7 and -8 fail with NOT_READY, while -6, -1004 and the old system end not
    // available.
    const Case cases[] = {
        {"success", prompt, 0, 1, "LOCALIZE_EXAM_TOUCHID_PASS"},
        {"unrecognised", prompt, -1, -1, nullptr},
        {"user cancel", prompt, -2, 0, "LOCALIZE_EXAM_TOUCHID_FAIL_USER_CANCEL"},
        {"password instead", prompt, -3, 0, "LOCALIZE_EXAM_TOUCHID_FAIL_USER_CANCEL"},
        {"system cancel", prompt, -4, 0, "LOCALIZE_EXAM_TOUCHID_FAIL_SYSTEM_CANCEL"},
        {"another reply", prompt, -10, -1, nullptr},
        {"passcode not set", check, -5, 0, "LOCALIZE_EXAM_TOUCHID_NOT_READY"},
        {"not enrolled", check, -7, 0, "LOCALIZE_EXAM_TOUCHID_NOT_READY"},
        {"locked out", check, -8, 0, "LOCALIZE_EXAM_TOUCHID_NOT_READY"},
        {"no sensor", check, -6, -2, "LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED"},
        {"another check", check, -1004, -2, "LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED"},
        {"before 10.12.2", oldSystem, 0, -2, "LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED"},
    };
    for (const char *profile : {"mbp15-intel-touchbar", "mbp18-apple-silicon", "macmini-m4"}) {
        // macmini-m4 has no sensor; only the prompt cases change on it.
        const bool hasSensor = std::string(profile) != "macmini-m4";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(profile) + ": " + c.name);
            use(profile);
            if (c.where == check)
                sim::setPolicyCheck(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {false, c.code});
            if (c.where == oldSystem)
                sim::setOsVersion(10, 12, 1);
            // Cleared before show, so only this case's marks are compared.
            marks.clear();
            show();
            screen->startButton()->click();
            // The desktop has no sensor: whatever else, not available.
            const bool viaPrompt = c.where == prompt && hasSensor;
            // On the sensorless mini, a prompt case ends at -2 with NOT_SUPPORTED, but the check
            // and old-system cases keep the table's marks: "passcode not set" still gives 0 there.
            const int mark = c.where == prompt && !hasSensor ? -2 : c.mark;
            const char *key = c.where == prompt && !hasSensor ? "LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED" : c.statusKey;
            if (viaPrompt) {
                EXPECT_EQ(sim::pendingAuthentications(),
                          QStringList{CustomUtil::langStr("LOCALIZE_EXAM_TOUCHID_PERMISSION")});
                EXPECT_EQ(status(), CustomUtil::langStr("LOCALIZE_EXAM_TOUCHID_TOUCH_SENSOR"))
                    << "the page says where the finger goes while macOS asks for it";
                answer(c.code);
            } else {
                EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
            }
            if (mark == -1) {
                EXPECT_EQ(marks, QStringList{"TouchID:-1"});
                EXPECT_TRUE(screen->isTesting());
                // 16 seconds ends the running test with 0, the same time-out the other screens
                // use.
                TimeSeam::advance(16'000);
                EXPECT_EQ(marks.last(), "TouchID:0") << "the time-out fails it";
            } else {
                EXPECT_EQ(marks, (QStringList{"TouchID:-1", "TouchID:" + QString::number(mark)}));
                EXPECT_EQ(status(), CustomUtil::langStr(key));
            }
            EXPECT_FALSE(screen->isTesting());
            // The button's status follows the mark stored in the delegate's TouchID key, so this
            // checks that the verdict reached the delegate.
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusOfMark(delegate.checkKeys()[2]));
            // A sheet is attached exactly when the result is not available, never for a pass or a
            // fail.
            EXPECT_EQ(screen->attachedSheet() != nullptr, mark == -2);
            if (mark == -2) {
                EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_TOUCHID_NOT_SUPPORTED"));
                // The time-out on a row not available records nothing more.
                TimeSeam::advance(20'000);
                EXPECT_EQ(marks.size(), 2);
            }
            EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
            // Each case leaves the page, so the next show starts from a screen that is not
            // testing.
            screen->viewWillDisappear();
        }
    }
}

TEST_F(TouchId, ExtraThirtyGoesOutOncePerStart)
{
    // Other tests of the suite post theirs too: this one's carry their own token.
    delegate.setExamToken("token-extras");
    // The suite's service also holds the other tests' posts, so only requests carrying this test's
    // token are kept.
    const auto mine = [this] {
        std::vector<exam_service::ReceivedRequest> found;
        for (const auto &request : service->service().requestsTo("api/app/exam/update"))
            if (request.body["EXAM_TOKEN"] == "token-extras")
                found.push_back(request);
        return found;
    };
    use("mbp15-intel-touchbar");
    show();
    // Three Starts in all: this one opens the prompt and is stopped, the next meets a failing
    // check (-7), and the last meets macOS 10.12.1; each posts one request.
    screen->startButton()->click();
    screen->startButton()->click(); // Stop
    sim::setPolicyCheck(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {false, -7});
    screen->startButton()->click();
    sim::setOsVersion(10, 12, 1);
    screen->startButton()->click();
    // The posts arrive asynchronously; after the wait, processEvents lets any late fourth one in
    // before the exact count is checked.
    ASSERT_TRUE(waitUntil([&] { return mine().size() >= 3; }));
    QCoreApplication::processEvents();
    const auto received = mine();
    ASSERT_EQ(received.size(), 3u);
    // They may arrive in any order: one YES (the first Start), two NO.
    QStringList results;
    for (const auto &request : received) {
        EXPECT_EQ(request.body["IMEI"], "C02X1234JG5J");
        // Each request carries exactly one extra, with id 30.
        ASSERT_EQ(request.body["EXAM_EXTRAS"].size(), 1u);
        EXPECT_EQ(request.body["EXAM_EXTRAS"][0]["EXTRA_ID"], "30");
        results.append(QString::fromStdString(request.body["EXAM_EXTRAS"][0]["RESULT"].get<std::string>()));
    }
    // Sorted because arrival order is free; the first Start gave 1, the other two gave 0.
    results.sort();
    EXPECT_EQ(results, (QStringList{"0", "0", "1"}));
}

TEST_F(TouchId, RepliesAfterStopOrForAnOldContextRecordNothing)
{
    use("mbp15-intel-touchbar");
    show();
    screen->startButton()->click();
    ASSERT_EQ(sim::pendingAuthentications().size(), 1);
    // Stop closes the prompt: its reply (app cancel) records nothing.
    screen->startButton()->click();
    // Stop takes the prompt away, and the reply it causes adds no mark.
    EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(marks, QStringList{"TouchID:-1"});

    // A reply already on its way to the main thread when the test stops is dropped there.
    screen->startButton()->click();
    // A success already queued is dropped once Stop has come before it is handled: only the new
    // Start's -1 is added.
    ASSERT_TRUE(sim::answerAuthentication(0)); // queued, not yet handled
    screen->startButton()->click();             // Stop
    QCoreApplication::processEvents();
    EXPECT_EQ(marks, (QStringList{"TouchID:-1", "TouchID:-1"}));

    // A reply of the previous Start's context, arriving during the next test, is not judged.
    screen->startButton()->click();
    // A cancel queued for the old context would fail the test; after the new Start it is ignored
    // and the test keeps running until answer(0) passes it.
    ASSERT_TRUE(sim::answerAuthentication(-2)); // queued for this context
    screen->startButton()->click();             // Stop
    screen->startButton()->click();             // a new test, a new context
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(marks.last(), "TouchID:-1");
    answer(0);
    EXPECT_EQ(marks.last(), "TouchID:1");

    // Leaving the page while the prompt is up closes it.
    screen->startButton()->click();
    ASSERT_EQ(sim::pendingAuthentications().size(), 1);
    screen->viewWillDisappear();
    // Leaving the page takes the prompt away with no verdict.
    EXPECT_TRUE(sim::pendingAuthentications().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(marks.last(), "TouchID:-1");
}

TEST_F(TouchId, NotSupportedDismissedMovesOnOnlyDuringAnAutoRun)
{
    struct Case
    {
        bool oldSystem;
        bool running;
    };
    // The sensorless mini, started by hand; then by an auto run; then by an auto run on 10.12.1.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.oldSystem) + std::to_string(c.running));
        use("macmini-m4");
        if (c.oldSystem)
            sim::setOsVersion(10, 12, 1);
        int tabPosts = 0;
        QObject observer;
        // Counts tabUpdated posts; the observer is removed before it and tabPosts go out of scope.
        NotificationCenter::defaultCenter().addObserver(&observer, "tabUpdated", [&](const QVariantMap &) { ++tabPosts; });
        AutoRunControl::AutoRun()->setRunning(c.running);
        show();
        // During an auto run, show already starts the test; otherwise Start is pressed.
        if (!c.running)
            screen->startButton()->click();
        ASSERT_NE(screen->attachedSheet(), nullptr);
        EXPECT_EQ(marks.last(), "TouchID:-2");
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), 2) << "nothing moves before the operator dismisses the alert";
        // The sheet's first button dismisses it.
        screen->attachedSheet()->buttons().first()->click();
        QCoreApplication::processEvents();
        // Only the auto run on a current system moves to row 4; on 10.12.1 it posts tabUpdated
        // once but leaves the selection on row 2, and without an auto run neither happens.
        EXPECT_EQ(row(), c.running && !c.oldSystem ? 4 : 2);
        EXPECT_EQ(tabPosts, c.running && c.oldSystem ? 1 : 0);
        NotificationCenter::defaultCenter().removeObserver(&observer);
        screen->viewWillDisappear();
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

TEST_F(TouchId, TheNotSupportedSheetMovesTheAutoRunOnHoweverTheOperatorEndsIt)
{
    // The sensorless mini, so Start ends at the not-supported sheet.
    use("macmini-m4");
    expectTheSheetMovesTheAutoRunOn(delegate, *screen, 2);
}

TEST_F(TouchId, AutomaticAnswerArrivesFromAnotherThread)
{
    use("mbp18-apple-silicon");
    // The simulated Mac answers the prompt by itself with 0 from another thread; waitUntil keeps
    // events running until the reply is judged on the main thread.
    sim::setAuthenticationAnswer(sim::AuthenticationAnswer{0, 10});
    show();
    screen->startButton()->click();
    EXPECT_TRUE(waitUntil([&] { return marks.size() == 2; }));
    EXPECT_EQ(marks.last(), "TouchID:1");
}

} // namespace
