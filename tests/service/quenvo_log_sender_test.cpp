// The log queue: batching, the failure rule against the local service, the cap and redaction.
#include <QThread>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "service/custom_api.h"
#include "service/log_redaction.h"
#include "service/quenvo_log_sender.h"
#include "support/exam_service_fixture.h"

using exam_service::Answer;

namespace {

// The sender is a shared instance, so it is reset both before and after each test. A delegate is
// installed, but the device is not: tests hand it over when they want uploads to go out.
class LogQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sender().resetForTesting();
        AppDelegate::setShared(&delegate);
        // These two properties appear in the upload body as IMEI and SERIAL, and as MODEL.
        device.setProperty("sysSerialNumber", "C02XK0AAJG5J");
        device.setProperty("sysModelName", "MacBook Pro");
        sender().setDelegate(&delegate);
    }
    void TearDown() override
    {
        sender().resetForTesting();
        AppDelegate::setShared(nullptr);
        // Turns virtual time off again in case the test turned it on, so later tests run on real
        // timers.
        TimeSeam::disableVirtualTime();
    }
    static QuenvoLogSender &sender() { return QuenvoLogSender::sharedInstance(); }

    // One tick, then wait for the upload's reply.
    void tickAndWait()
    {
        // Counts uploads before the tick, so the wait below looks for exactly one more.
        const size_t before = fixture.service().requestsTo("api/upload_log").size();
        sender().checkLogs();
        // When the tick starts no upload, for example with no identity yet or nothing pending,
        // there is nothing to wait for.
        if (!sender().isSending())
            return;
        ASSERT_TRUE(fixture.waitForRequests("api/upload_log", before + 1));
        ASSERT_TRUE(waitUntil([] { return !sender().isSending(); }));
    }
    nlohmann::json lastBody() { return fixture.service().requestsTo("api/upload_log").back().body; }

    ExamServiceFixture fixture;
    AppDelegate delegate;
    QObject device;
};

TEST_F(LogQueueTest, WaitsForTheMachineIdentityThenUploadsEverythingOldestFirst)
{
    // An explicit time and level 1. The body below must carry the time as "2024-01-02
    // 03:04:05.678".
    sender().addLog("first", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)), 1);
    sender().addLog("second", 3u);
    sender().checkLogs(); // no identity yet: nothing goes out
    EXPECT_FALSE(sender().isSending());
    EXPECT_EQ(sender().pendingLogs().size(), 2);

    delegate.setDeviceInfo(&device);
    // The exam token is known to the delegate here, yet the body must not carry it.
    delegate.setExamToken("secret-exam-token");
    tickAndWait();
    const nlohmann::json body = lastBody();
    EXPECT_EQ(body["TYPE"], "QMV");
    EXPECT_EQ(body["OS"], "OSX");
    EXPECT_EQ(body["IMEI"], "C02XK0AAJG5J");
    EXPECT_EQ(body["SERIAL"], "C02XK0AAJG5J");
    EXPECT_EQ(body["MODEL"], "MacBook Pro");
    EXPECT_FALSE(body.contains("EXAM_TOKEN"));
    ASSERT_EQ(body["DATA"].size(), 2u);
    EXPECT_EQ(body["DATA"][0],
              (nlohmann::json{{"TIME", "2024-01-02 03:04:05.678"}, {"MESSAGE", "first"},
                              {"LEVEL", 1}}));
    EXPECT_EQ(body["DATA"][1]["MESSAGE"], "second");
    EXPECT_EQ(body["DATA"][1]["LEVEL"], 3);
    // The batch identifier is 36 characters and upper case. The later upload must reuse the same
    // value.
    const std::string uuid = body["UUID"];
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(QString::fromStdString(uuid), QString::fromStdString(uuid).toUpper());

    sender().addLog("third");
    tickAndWait();
    EXPECT_EQ(lastBody()["UUID"], uuid);
    EXPECT_EQ(lastBody()["DATA"].size(), 1u);
    // Counts lines, not uploads: two in the first batch plus one in the second.
    EXPECT_EQ(sender().numberOfSentLogs(), 3);
}

TEST_F(LogQueueTest, KeepsAFailedBatchTwiceAndDropsItAtTheThirdFailureInARow)
{
    delegate.setDeviceInfo(&device);
    // Answered in order: three failures (a refusal, a 500 and a dropped connection), then a
    // success, then two refusals.
    fixture.service().queueAnswers(
        "api/upload_log",
        {Answer::withResult(-4), Answer::raw(500, "{}", "application/json"), Answer::dropped(),
         Answer::withResult(0), Answer::withResult(-4), Answer::withResult(-4)});
    const auto messagesOfLast = [&] {
        QStringList out;
        const nlohmann::json body = lastBody();
        for (const auto &record : body["DATA"])
            out.append(QString::fromStdString(record["MESSAGE"].get<std::string>()));
        return out;
    };
    sender().addLog("a");
    tickAndWait(); // failure 1: kept
    EXPECT_EQ(sender().sendingData().size(), 1);
    sender().addLog("b");
    tickAndWait(); // failure 2: kept, sent again with the newer line
    EXPECT_EQ(messagesOfLast(), (QStringList{"a", "b"}));
    sender().addLog("c");
    tickAndWait(); // failure 3: dropped
    EXPECT_EQ(messagesOfLast(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(sender().sendingData().isEmpty());
    // All three lines of the dropped batch, a, b and c, count as abandoned.
    EXPECT_EQ(sender().numberOfAbandonedLogs(), 3);

    sender().addLog("d");
    tickAndWait(); // success resets the count
    // Only d counts as sent. The abandoned lines do not.
    EXPECT_EQ(sender().numberOfSentLogs(), 1);
    sender().addLog("e");
    tickAndWait();
    sender().addLog("f");
    tickAndWait(); // two failures after a success: the batch survives
    EXPECT_EQ(messagesOfLast(), (QStringList{"e", "f"}));
    EXPECT_EQ(sender().sendingData().size(), 2);
}

TEST_F(LogQueueTest, OnlyTheNumberZeroIsASuccess)
{
    struct Row
    {
        const char *name;
        QVariant reply;
        bool success;
    };
    // Only an integer 0 succeeds. Text "0", 2^32 (which is 0 in its low 32 bits), 0.4 (which
    // truncates to 0) and 1e20 are all refused, as is a reply with no RESULT or a nil one.
    const QList<Row> rows{
        {"number 0", QVariantMap{{"RESULT", 0}}, true},
        {"text 0", QVariantMap{{"RESULT", "0"}}, false},
        {"2^32", QVariantMap{{"RESULT", qlonglong(4294967296)}}, false},
        {"fraction", QVariantMap{{"RESULT", 0.4}}, false},
        {"1e20", QVariantMap{{"RESULT", 1e20}}, false},
        {"no RESULT", QVariantMap{{"OTHER", 0}}, false},
        {"nil reply", QVariant(), false},
        {"refusal", QVariantMap{{"RESULT", -3}}, false},
    };
    for (const Row &row : rows) {
        sender().resetForTesting();
        sender().setDelegate(&delegate);
        delegate.setDeviceInfo(&device);
        // An immediate answer, so the first upload succeeds and leaves an empty batch with the
        // failure count reset.
        fixture.service().setAnswer("api/upload_log", Answer::delayed(0));
        sender().addLog("x");
        tickAndWait(); // a success, so the batch is empty and the count reset
        sender().addLog("y");
        // The 3000 ms delay keeps the real reply away while the test hands in its own reply below.
        fixture.service().setAnswer("api/upload_log", Answer::delayed(3000));
        sender().checkLogs(); // batch {y} out; answered by hand below
        ASSERT_TRUE(sender().isSending()) << row.name;
        // Waits until y has moved into the batch, so z, added next, stays pending on its own.
        sender().waitForBatchForTesting(); // {y} has joined the batch
        sender().addLog("z");
        sender().checkLogs(); // a tick while a batch is out does nothing
        EXPECT_EQ(sender().pendingLogs(), QStringList{"z"}) << row.name;
        // The reply is handed in directly. Its RESULT alone decides whether the batch is cleared.
        sender().sendLogDidReply(row.reply);
        EXPECT_FALSE(sender().isSending()) << row.name;
        EXPECT_EQ(sender().sendingData().isEmpty(), row.success) << row.name;
        fixture.service().setAnswer("api/upload_log", Answer::delayed(0));
        // A predicate that never holds makes this a 50 ms pause before the next row starts.
        waitUntil([] { return false; }, 50); // let the delayed upload finish quietly
    }
}

TEST_F(LogQueueTest, BoundsPendingLinesAndKeepsThemWithoutADelegate)
{
    // No delegate means no identity: lines are kept but capped.
    sender().setDelegate(nullptr);
    const int total = QuenvoLogSender::kMaxPendingLines + 5;
    for (int i = 0; i < total; ++i)
        sender().addLog(QString::number(i));
    const QStringList pending = sender().pendingLogs();
    ASSERT_EQ(pending.size(), QuenvoLogSender::kMaxPendingLines);
    // Of the cap + 5 lines, the five oldest, "0" to "4", are dropped, so the first kept line is
    // "5".
    EXPECT_EQ(pending.first(), "5");
    EXPECT_EQ(sender().numberOfDroppedLogs(), 5);
    sender().checkLogs();
    EXPECT_FALSE(sender().isSending());
    EXPECT_EQ(sender().pendingLogs().size(), QuenvoLogSender::kMaxPendingLines);
}

TEST_F(LogQueueTest, KeepsEveryLineWhileUploadsGoOut)
{
    delegate.setDeviceInfo(&device);
    // With a delegate and an identity, the same cap + 5 lines are all kept and all sent by the end
    // of one tick, oldest first.
    const int total = QuenvoLogSender::kMaxPendingLines + 5;
    for (int i = 0; i < total; ++i)
        sender().addLog(QString::number(i));
    EXPECT_EQ(sender().numberOfDroppedLogs(), 0);
    tickAndWait();
    EXPECT_EQ(sender().numberOfSentLogs(), total);
    EXPECT_EQ(lastBody()["DATA"][0]["MESSAGE"], "0");
}

TEST_F(LogQueueTest, TicksEverySecondOnTheTimerSeam)
{
    TimeSeam::enableVirtualTime();
    delegate.setDeviceInfo(&device);
    sender().start();
    EXPECT_TRUE(sender().isChecking());
    sender().addLog("tick");
    // The timer runs on a 1000 ms period: at 999 ms nothing has gone out, and one more millisecond
    // starts the upload.
    TimeSeam::advance(999);
    EXPECT_FALSE(sender().isSending());
    TimeSeam::advance(1);
    EXPECT_TRUE(sender().isSending());
    ASSERT_TRUE(waitUntil([] { return !sender().isSending(); }));
    sender().stop();
    EXPECT_FALSE(sender().isChecking());
}

TEST_F(LogQueueTest, SplitsABatchTooLargeForOneBodyAndResendsOnlyTheRefusedPart)
{
    delegate.setDeviceInfo(&device);
    // About 1.45 MB of lines, with characters JSON escapes or writes in several bytes.
    QStringList lines;
    // Each of the 700 lines holds about 2000 bytes of x. The quote, backslash and newline are
    // escaped to two bytes each in JSON, and é takes two bytes in UTF-8, so the raw text grows
    // once encoded.
    for (int i = 0; i < 700; ++i)
        lines.append(QStringLiteral("%1 \"\u00e9\\\n ").arg(i) + QString(2000, QLatin1Char('x')));
    for (const QString &line : lines)
        sender().addLog(line);
    // The first part of the split batch is accepted and the second refused.
    fixture.service().queueAnswers("api/upload_log", {Answer::withResult(0), Answer::withResult(-4)});
    tickAndWait(); // the first part is accepted, the second refused
    auto uploads = fixture.service().requestsTo("api/upload_log");
    ASSERT_EQ(uploads.size(), 2u);
    const qsizetype firstPart = qsizetype(uploads[0].body["DATA"].size());
    EXPECT_GT(firstPart, 0);
    EXPECT_EQ(sender().numberOfSentLogs(), firstPart);
    // Only the refused part stays in the batch: 700 lines minus those in the first part.
    EXPECT_EQ(sender().sendingData().size(), lines.size() - firstPart);

    sender().addLog("last");
    lines.append("last");
    tickAndWait(); // the refused part again, with the newer line
    uploads = fixture.service().requestsTo("api/upload_log");
    ASSERT_EQ(uploads.size(), 3u);
    QStringList delivered;
    // Uploads 0 and 2 are the accepted ones, since upload 1 was refused and sent again as upload
    // 2. Each must fit the body limit, and together they give every line once, in order.
    for (size_t i : {0u, 2u}) {
        EXPECT_LE(qsizetype(uploads[i].rawBody.size()), QuenvoLogSender::kMaxBodyBytes);
        for (const auto &record : uploads[i].body["DATA"])
            delivered.append(QString::fromStdString(record["MESSAGE"].get<std::string>()));
    }
    EXPECT_EQ(delivered, lines);
    EXPECT_EQ(sender().numberOfSentLogs(), lines.size());
    EXPECT_EQ(sender().numberOfAbandonedLogs(), 0);
    EXPECT_TRUE(sender().sendingData().isEmpty());
}

TEST_F(LogQueueTest, UploadsWithoutTheMainThreadAndRepliesOnIt)
{
    delegate.setDeviceInfo(&device);
    sender().addLog("while the main thread is busy");
    sender().checkLogs();
    ASSERT_TRUE(sender().isSending());
    // The main thread turns no events while it waits here: the upload's client, its TLS handshake
    // and the transfer must get by without it.
    ASSERT_TRUE(fixture.service().waitForRequests("api/upload_log", 1, std::chrono::seconds(10)));
    EXPECT_EQ(lastBody()["DATA"][0]["MESSAGE"], "while the main thread is busy");
    EXPECT_TRUE(sender().isSending()); // the reply is taken on the main thread
    ASSERT_TRUE(waitUntil([] { return !sender().isSending(); }));
    EXPECT_EQ(sender().numberOfSentLogs(), 1);
}

TEST(LogRedaction, HidesEntranceCodesAndTokens)
{
    struct Row
    {
        QString in;
        QString out;
    };
    // Keys in JSON, after a colon, after an equals sign, and with spaces before a semicolon are
    // all covered. Values with spaces or escaped quotes are replaced whole by ***.
    const QList<Row> rows{
        {R"(param: {"ENTRANCE_CODE":"7k2w9d","IMEI":"C02"})",
         R"(param: {"ENTRANCE_CODE":"***","IMEI":"C02"})"},
        {R"({"EXAM_TOKEN":"ab cd","RESULT":0,"TOKEN":"x\"y"})",
         R"({"EXAM_TOKEN":"***","RESULT":0,"TOKEN":"***"})"},
        {"loginCode: 7k2w9d", "loginCode: ***"},
        {"EXAM_TOKEN=abc&IMEI=1", "EXAM_TOKEN=***&IMEI=1"},
        {"ACCESS_TOKEN = q1w2e3; MODEL = x", "ACCESS_TOKEN = ***; MODEL = x"},
        {"nothing secret here: RESULT 0", "nothing secret here: RESULT 0"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(redactSecrets(row.in), row.out) << row.in.toStdString();
}

TEST_F(LogQueueTest, NoLineKeepsTheEntranceCodeOrTheToken)
{
    delegate.setDeviceInfo(&device);
    // The start reply carries a token, so the test also covers redaction of the logged reply.
    fixture.service().setAnswer("api/app/exam/start",
                                Answer::withResult(0, {{"EXAM_TOKEN", "reply-token-42"}}));
    bool done = false;
    QObject target;
    // Type 0 lands on api/app/exam/start with the entrance code in its body.
    CustomAPI::postToServerWithType(0, {{"ENTRANCE_CODE", "7k2w9d"}, {"IMEI", "C02"}}, &target,
                                    [&](const QVariant &, const QVariant &) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The request itself carries the code.
    EXPECT_EQ(fixture.service().requestsTo("api/app/exam/start")[0].body["ENTRANCE_CODE"],
              "7k2w9d");
    // Both the sender's pending lines and the delegate's own messages are searched.
    const QString everything = sender().pendingLogs().join('\n')
        + delegate.customMessages().join('\n');
    EXPECT_TRUE(everything.contains("Calling API"));
    EXPECT_FALSE(everything.contains("7k2w9d"));
    EXPECT_FALSE(everything.contains("reply-token-42"));
    tickAndWait();
    // Once uploaded, the raw body sent to the service lacks the code as well.
    EXPECT_EQ(fixture.service().requestsTo("api/upload_log").back().rawBody.find("7k2w9d"),
              std::string::npos);
}

} // namespace
