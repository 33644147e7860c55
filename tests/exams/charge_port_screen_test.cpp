// The charge port screen on the simulated Mac, its test log going to the local exam service: the
// status texts, a charger present passing with exactly one test log sent before the result,
// unlimited time without details passing without one, the count of 15 after the notice, not
// available ending the test, and a notice ended by leaving the page starting nothing.
#include "exams/ports/charge_port_view_controller.h"

#include "app/custom_util.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/log_records_capture.h"
#include "support/machine_screen_test_base.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;

// The adapter details the simulated Mac reports while a charger is connected. Its Watts value of
// 96 is what the power label and the uploaded log details are later checked against.
const QVariantMap kAdapter{{"Watts", 96}, {"Current", 4990}, {"Voltage", 20000}, {"Description", "pd charger"}};

// Counts the calls made to the log upload endpoint among captured records. A record counts only
// when its message starts with "Calling API" and names that path, so other log lines and calls to
// other endpoints are ignored.
int logUploadCalls(const QList<LoggedRecord> &records)
{
    int n = 0;
    for (const LoggedRecord &r : records)
        if (r.message.startsWith(QStringLiteral("Calling API")) && r.message.contains(QStringLiteral("api/app/exam/log/upload")))
            ++n;
    return n;
}

// Each non-negative estimate in seconds is shown in whole minutes: 5400 / 60 = 90, 14520 / 60 =
// 242, and 0 gives "0". The values -2 and -1 instead pick the connected text and the unknown-time
// text.
TEST(ChargePortRules, StatusTexts)
{
    const QString remaining = CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_REMAINING_TIME");
    const QString minute = CustomUtil::langStr("LOCALIZE_COMMON_MINUTE");
    const struct
    {
        double estimate;
        QString text;
    } cases[] = {
        {-2.0, CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_CONNECTED")},
        {-1.0, CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_UNKNOWN_REMAINING_TIME")},
        {5400.0, remaining + " 90 " + minute},
        {14520.0, remaining + " 242 " + minute},
        {0.0, remaining + " 0 " + minute},
    };
    // Streaming the estimate names the failing row when a case does not match.
    for (const auto &c : cases)
        EXPECT_EQ(ChargePortViewController::statusText(c.estimate), c.text) << c.estimate;
    // The adapter's power has a label of its own; details without it show none.
    EXPECT_EQ(ChargePortViewController::adapterPowerText(QVariantMap{{"Current", 3000}}), "");
    // Both a map without Watts and no map at all give an empty text. With Watts 30, the text is
    // the number followed by " W".
    EXPECT_EQ(ChargePortViewController::adapterPowerText(std::nullopt), "");
    EXPECT_EQ(ChargePortViewController::adapterPowerText(QVariantMap{{"Watts", 30}}), "30 W");
}

class ChargePortScreen : public MachineScreenTestBase
{
protected:
    // The serial number and token set here are what the upload form's IMEI and EXAM_TOKEN fields
    // are checked against. ChargePort sits between separators in the key list.
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        delegate.setExamToken("token-1");
        delegate.setAllKeys({"USB", "separator", "ChargePort", "separator", "SDCard"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // A start second of 15 is what the count-down label must show once the notice has been
        // answered.
        AutoRunControl::AutoRun()->setStartSecond(15);
        screen = std::make_unique<ChargePortViewController>();
        screen->show();
        appear(*screen);
        // Records produced while setting up are discarded, so later upload counts see only what
        // each test triggers.
        drainLoggedRecords();
    }
    void TearDown() override
    {
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }
    // Presses Start, checks that the notice sheet carries the warning message, and answers it.
    // Polling and the count begin only after that answer.
    void startAndAnswerTheNotice()
    {
        screen->startButtonPressed();
        ASSERT_NE(screen->attachedSheet(), nullptr);
        EXPECT_EQ(screen->attachedSheet()->text(), CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_WARN_MESSAGE"));
        answerSheet(*screen, 1000);
    }
    QString status() const { return screen->chargePortStatusLabel()->text(); }

    // Stands in for the local exam service and keeps the requests it receives, so the upload form
    // can be inspected.
    ExamServiceFixture service;
    std::unique_ptr<ChargePortViewController> screen;
};

TEST_F(ChargePortScreen, AChargerPresentSendsExactlyOneTestLogBeforeTheResult)
{
    sim::setExternalPower(kAdapter);
    int logCallsAtThePass = -1;
    // The recorder runs for each mark. On the pass (mark 1) it drains the records at that moment,
    // so logCallsAtThePass counts only the uploads logged before the result was recorded.
    TestViewController::setResultRecorder([&](const QString &key, int mark) {
        marks.append(key + ":" + QString::number(mark));
        if (mark == 1)
            logCallsAtThePass = logUploadCalls(drainLoggedRecords());
    });
    startAndAnswerTheNotice();
    EXPECT_EQ(screen->outlets().countDownLabel->text(), "15");
    // At 299 ms only the start mark (-1) exists. The pass arrives with the next millisecond.
    TimeSeam::advance(299);
    EXPECT_EQ(marks, QStringList{"ChargePort:-1"});
    TimeSeam::advance(1);
    EXPECT_EQ(marks, (QStringList{"ChargePort:-1", "ChargePort:1"}));
    EXPECT_EQ(logCallsAtThePass, 1) << "the test log goes out before the result";
    EXPECT_EQ(status(), CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_CONNECTED")) << "the connected text alone";
    EXPECT_EQ(screen->adapterPowerLabel()->text(), QStringLiteral("%1 W").arg(kAdapter.value("Watts").toInt()))
        << "the adapter's power beside it";
    // Polling stops at the pass, so 3000 more milliseconds must produce no second upload call.
    EXPECT_FALSE(screen->isPolling());
    TimeSeam::advance(3000);
    EXPECT_EQ(logUploadCalls(drainLoggedRecords()), 0) << "one log only";

    // Waits until the service has actually received the request, then checks the form it was sent.
    ASSERT_TRUE(service.waitForRequests("api/app/exam/log/upload", 1));
    const auto uploads = service.service().requestsTo("api/app/exam/log/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const nlohmann::json &form = uploads[0].body;
    const auto text = [&](const char *key) { return form.contains(key) ? form[key].get<std::string>() : std::string(); };
    EXPECT_EQ(text("EXAM"), "Charge Port");
    EXPECT_EQ(text("RESULT"), "1");
    EXPECT_EQ(text("IMEI"), "C02XG0FDH7JY");
    EXPECT_EQ(text("EXAM_TOKEN"), "token-1");
    // EXAM_LOG_JSON is a JSON text inside the form. It parses to a single entry whose
    // DATA[0].Charge_Status holds the adapter details.
    const QVariantList entries =
        QJsonDocument::fromJson(QByteArray::fromStdString(text("EXAM_LOG_JSON"))).toVariant().toList();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries[0].toMap();
    EXPECT_EQ(entry.value("EXAM").toString(), "Charge_Status");
    EXPECT_EQ(entry.value("RESULT").toInt(), 1);
    EXPECT_EQ(entry.value("REASON").toString(), "");
    const QVariantMap details =
        entry.value("DATA").toList().value(0).toMap().value("Charge_Status").toMap();
    EXPECT_EQ(details.value("Watts").toInt(), 96);
    EXPECT_EQ(details.value("Description").toString(), "pd charger");
}

// The estimate -2 gives the connected case and passes even with no adapter details. No upload call
// appears in the records in that case.
TEST_F(ChargePortScreen, UnlimitedTimeWithoutAdapterDetailsPassesWithoutALog)
{
    sim::setExternalPower(std::nullopt);
    sim::setTimeRemaining(-2.0);
    startAndAnswerTheNotice();
    TimeSeam::advance(300);
    EXPECT_EQ(marks.last(), "ChargePort:1");
    EXPECT_EQ(logUploadCalls(drainLoggedRecords()), 0);
}

// While on battery, the status follows each poll's estimate: 5400 s shows 90 minutes, then -1
// shows the unknown text. No verdict beyond -1 is recorded until the adapter appears; the next
// poll then passes.
TEST_F(ChargePortScreen, OnBatteryItShowsTheTimeLeftAndWaitsForTheCharger)
{
    sim::setExternalPower(std::nullopt);
    sim::setTimeRemaining(5400.0);
    startAndAnswerTheNotice();
    TimeSeam::advance(300);
    EXPECT_EQ(status(), ChargePortViewController::statusText(5400.0));
    sim::setTimeRemaining(-1.0);
    TimeSeam::advance(300);
    EXPECT_EQ(status(), CustomUtil::langStr("LOCALIZE_EXAM_CHARGE_PORT_UNKNOWN_REMAINING_TIME"));
    EXPECT_EQ(marks, QStringList{"ChargePort:-1"});
    sim::setExternalPower(kAdapter);
    TimeSeam::advance(300);
    EXPECT_EQ(marks.last(), "ChargePort:1");
}

// The count shows 40 before the notice and restarts at 15 after it is answered. After 15 s of
// polling the test is still running; one more second fails it with 0 and polling stops.
TEST_F(ChargePortScreen, TheNoticeRestartsTheCountAtFifteenAndTheTimeOutFails)
{
    sim::setExternalPower(std::nullopt);
    AutoRunControl::AutoRun()->setStartSecond(40);
    screen->startButtonPressed();
    EXPECT_EQ(screen->outlets().countDownLabel->text(), "40");
    TimeSeam::advance(10'000);
    EXPECT_FALSE(screen->isPolling()) << "nothing is polled while the notice is up";
    answerSheet(*screen, 1000);
    EXPECT_TRUE(screen->isPolling());
    TimeSeam::advance(15'000);
    EXPECT_TRUE(screen->isTesting());
    TimeSeam::advance(1'000);
    EXPECT_EQ(marks.last(), "ChargePort:0");
    EXPECT_FALSE(screen->isPolling());
}

// Not available records -2 and stops both testing and polling. As a result, 30 s later no time-out
// mark of 0 has replaced it.
TEST_F(ChargePortScreen, NotAvailableEndsTheTestSoNoTimeOutOverwritesIt)
{
    sim::setExternalPower(std::nullopt);
    startAndAnswerTheNotice();
    screen->notAvailableButton()->click();
    EXPECT_EQ(marks, (QStringList{"ChargePort:-1", "ChargePort:-2"}));
    EXPECT_FALSE(screen->isTesting());
    EXPECT_FALSE(screen->isPolling());
    TimeSeam::advance(30'000);
    EXPECT_EQ(marks.last(), "ChargePort:-2");
}

// Leaving the page removes the notice without answering it. Nothing polls, no verdict follows -1,
// and the status stays empty even though a charger is present.
TEST_F(ChargePortScreen, ANoticeEndedByLeavingThePageStartsNoPolling)
{
    sim::setExternalPower(kAdapter);
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->isPolling());
    TimeSeam::advance(5'000);
    EXPECT_EQ(marks, QStringList{"ChargePort:-1"});
    EXPECT_TRUE(status().isEmpty());
}

} // namespace
