// Test logs and measured extras as the exam service receives them: the outer fields, the log entry
// inside EXAM_LOG_JSON (as JSON text, or as bracketed fields where a screen sends the dictionary),
// the numbered extras in order, and one send each whatever the reply.
#include "service/test_log.h"
#include "support/exam_service_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// Each test gets a fresh service, so the request counts and answers set in one test do not reach
// another.
class TestLogUpload : public ::testing::Test
{
protected:
    // The body the service decoded from the one request to `path`.
    json received(const char *path)
    {
        // received() expects exactly one request to the path. With none, it returns a null json,
        // so the later checks fail instead of indexing into nothing.
        EXPECT_TRUE(service.waitForRequests(path, 1));
        const auto requests = service.service().requestsTo(path);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? json() : requests.front().body;
    }

    ExamServiceFixture service;
    // A fixed UTC time with whole seconds lets a timestamp that went out as text be compared
    // exactly once it is parsed back.
    const QDateTime when{QDate(2026, 12, 14), QTime(9, 30, 5), QTimeZone::utc()};
};

TEST_F(TestLogUpload, TextLogCarriesItsEntryAsJson)
{
    const QVariantMap record{{"start", 45.25}, {"end", 61.5}, {"time", when}};
    const QVariantMap entry = TestLog::entry("Temperature_Log", 0, TestLog::singleRecordData("Temperature_Log", record));
    const std::optional<QString> text = TestLog::entryText(entry);
    ASSERT_TRUE(text);
    // uploadBody sends five fields: EXAM, RESULT as the text "0", IMEI, EXAM_TOKEN and
    // EXAM_LOG_JSON, which holds the JSON text from entryText.
    TestLog::post(TestLog::uploadBody("Temperature", 0, "C02TEST00001", "token-1", *text));

    const json body = received(exam_service::kPathExamLogUpload);
    EXPECT_EQ(body.size(), 5u) << body.dump();
    EXPECT_EQ(body.value("EXAM", ""), "Temperature");
    EXPECT_EQ(body.value("RESULT", ""), "0");
    EXPECT_EQ(body.value("IMEI", ""), "C02TEST00001");
    EXPECT_EQ(body.value("EXAM_TOKEN", ""), "token-1");
    // The "null" fallback parses to a null value, so a missing field fails is_array rather than
    // throwing.
    const json log = json::parse(body.value("EXAM_LOG_JSON", std::string("null")));
    ASSERT_TRUE(log.is_array());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["EXAM"], "Temperature_Log");
    // Inside the JSON text, the entry's RESULT stays the number 0, and DATA holds one record keyed
    // by the log name.
    EXPECT_EQ(log[0]["RESULT"], 0);
    EXPECT_EQ(log[0]["REASON"], "");
    ASSERT_EQ(log[0]["DATA"].size(), 1u);
    const json &sent = log[0]["DATA"][0]["Temperature_Log"];
    EXPECT_DOUBLE_EQ(sent["start"].get<double>(), 45.25);
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(sent["time"].get<std::string>()), Qt::ISODateWithMs), when);
}

TEST_F(TestLogUpload, LogsWithoutOuterResultAndWithAnEmptyEntryResult)
{
    const QVariantMap entry = TestLog::entry("Microphone_Log", QString(""),
                                             TestLog::singleRecordData("Microphone_Log", QVariantMap{{"Left", 1}}));
    // std::nullopt as the outer result drops RESULT from the body, while a missing serial number
    // and token are still sent as empty fields.
    TestLog::post(TestLog::uploadBody("Microphone and Speaker", std::nullopt, QString(), QString(),
                                      *TestLog::entryText(entry)));
    const json body = received(exam_service::kPathExamLogUpload);
    EXPECT_EQ(body.size(), 4u) << "no outer RESULT: " << body.dump();
    EXPECT_FALSE(body.contains("RESULT"));
    EXPECT_EQ(body.value("IMEI", "missing"), "") << "a missing serial number goes out empty";
    EXPECT_EQ(body.value("EXAM_TOKEN", "missing"), "");
    const json log = json::parse(body.value("EXAM_LOG_JSON", std::string("null")));
    EXPECT_EQ(log[0]["RESULT"], "") << "the empty text, not a number";
}

TEST_F(TestLogUpload, DictionaryLogGoesOutAsBracketedFields)
{
    const QVariantList samples{QVariantMap{{"level", 81}, {"time", when}},
                               QVariantMap{{"level", 80}, {"time", when.addSecs(60)}}};
    const QVariantMap entry = TestLog::entry("Battery_Log", 0, TestLog::singleRecordData("Battery_Log", samples));
    // Passing the entry map instead of its text sends it as bracketed form fields. The service
    // decodes those into an object, and every leaf arrives as text: RESULT becomes "0" and level
    // becomes "81".
    TestLog::post(TestLog::uploadBody("Battery_Test", 0, "C02TEST00001", "token-1", entry));

    const json body = received(exam_service::kPathExamLogUpload);
    const json &log = body["EXAM_LOG_JSON"];
    ASSERT_TRUE(log.is_object()) << body.dump();
    EXPECT_EQ(log.value("EXAM", ""), "Battery_Log");
    EXPECT_EQ(log.value("RESULT", ""), "0");
    EXPECT_EQ(log.value("REASON", "missing"), "");
    const json &sent = log["DATA"][0]["Battery_Log"];
    ASSERT_EQ(sent.size(), 2u) << log.dump();
    EXPECT_EQ(sent[0]["level"], "81");
    EXPECT_EQ(sent[1]["level"], "80");
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(sent[1]["time"].get<std::string>()), Qt::ISODateWithMs),
              when.addSecs(60));
}

TEST_F(TestLogUpload, ExtrasKeepTheirIdsAndOrder)
{
    // The extras are not sorted: 31, 32, 30, 53 and 85 arrive in the order given. Each id and
    // value goes out as text, with true as "1", false as "0" and 87.5 as "87.5".
    const QList<TestLog::Extra> extras{{31, 412}, {32, "Normal"}, {30, true}, {53, 87.5}, {85, false}};
    TestLog::postExtras(TestLog::extrasBody(extras, "C02TEST00001", "token-1"));
    const json body = received(exam_service::kPathExamUpdate);
    EXPECT_EQ(body.value("IMEI", ""), "C02TEST00001");
    EXPECT_EQ(body.value("EXAM_TOKEN", ""), "token-1");
    const json &sent = body["EXAM_EXTRAS"];
    ASSERT_EQ(sent.size(), 5u) << body.dump();
    const std::pair<const char *, const char *> expected[] = {
        {"31", "412"}, {"32", "Normal"}, {"30", "1"}, {"53", "87.5"}, {"85", "0"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sent[i].value("EXTRA_ID", ""), expected[i].first) << i;
        EXPECT_EQ(sent[i].value("RESULT", ""), expected[i].second) << i;
    }
}

TEST_F(TestLogUpload, AnEntryWithoutJsonFormIsNotWritten)
{
    // NaN, infinity and raw bytes have no JSON form, so entryText returns no text and fills the
    // error.
    const QVariant unwritable[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   QByteArray("raw")};
    for (const QVariant &value : unwritable) {
        QString error;
        const QVariantMap entry = TestLog::entry("Fan_Log", 1, TestLog::singleRecordData("Fan_Log", QVariantMap{{"x", value}}));
        EXPECT_FALSE(TestLog::entryText(entry, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(TestLogUpload, SentOnceWhateverTheReply)
{
    // The log upload is answered with RESULT -3 and the extras with an HTTP 500 text body. Each
    // callback still gets exactly one reply, and the 500 shows up as RESULT -100.
    service.service().setAnswer(exam_service::kPathExamLogUpload, exam_service::Answer::withResult(-3));
    service.service().setAnswer(exam_service::kPathExamUpdate, exam_service::Answer::raw(500, "oops", "text/plain"));
    QObject context;
    QList<QVariant> replies;
    const QVariantMap entry = TestLog::entry("Fan_Log", -1, TestLog::singleRecordData("Fan_Log", QVariantMap{}));
    TestLog::post(TestLog::uploadBody("Fan", -1, "S", "T", *TestLog::entryText(entry)), &context,
                  [&](const QVariant &reply) { replies.append(reply); });
    TestLog::postExtras(TestLog::extrasBody({{30, false}}, "S", "T"), &context,
                        [&](const QVariant &reply) { replies.append(reply); });
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    waitUntil([] { return false; }, 300); // time for a resend that must not come
    EXPECT_EQ(service.service().requestsTo(exam_service::kPathExamLogUpload).size(), 1u);
    EXPECT_EQ(service.service().requestsTo(exam_service::kPathExamUpdate).size(), 1u);
    QList<int> results;
    for (const QVariant &r : replies)
        results.append(r.toMap().value("RESULT").toInt());
    // The two replies may arrive in either order, so they are sorted before comparing.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (QList<int>{-100, -3}));
}

} // namespace
