// The request layer over real HTTPS against the local exam service.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/service_config.h"
#include "support/exam_service_fixture.h"
#include "app/custom_util.h"
#include "platform/host.h"
#include "platform/sim_control.h"

using exam_service::Answer;

namespace {

// What one reply callback saw. arrived stays false if the wait gives up, so callers assert on it
// before reading reply or identifier.
struct Delivery
{
    bool arrived = false;
    QVariant reply;
    QVariant identifier;
    // Whether the callback ran on the application's thread. The worker-thread test relies on this.
    bool onMainThread = false;
};

// Sends one numbered request and waits for its reply.
Delivery post(uint type, const QVariantMap &parameters, QVariant identifier = QVariantMap())
{
    // The callback writes into d by reference, and target is the receiver handed to the layer.
    // Both live only until post returns, which is why post waits for the reply before returning.
    Delivery d;
    QObject target;
    CustomAPI::postToServerWithType(
        type, parameters, &target,
        [&d](const QVariant &reply, const QVariant &id) {
            d.arrived = true;
            d.reply = reply;
            d.identifier = id;
            d.onMainThread = QThread::currentThread() == qApp->thread();
        },
        identifier);
    // The wait's own result is not checked here. Callers check d.arrived instead.
    waitUntil([&] { return d.arrived; });
    return d;
}

int resultOf(const Delivery &d)
{
    // 12345 is only a default, so that a nil reply or a map without RESULT matches neither 0 nor
    // -100.
    return d.reply.toMap().value("RESULT", 12345).toInt();
}

class CustomApiTest : public ::testing::Test
{
protected:
    // Sets both time-outs back to 0, which the size-limit cases below treat as the default.
    // Without this, the 300 ms limits some tests set would carry into later tests.
    void TearDown() override { CustomAPI::setTimeoutsForTesting(0, 0); }
    // The local HTTPS exam service the requests go to. Tests read back what it received through
    // it.
    ExamServiceFixture fixture;
};

TEST_F(CustomApiTest, PostsTheFormBodyWithHeadersToTheTypesPath)
{
    // Mixes strings, an integer, a list of maps and a nested map, so the encoding is checked at
    // every depth.
    const QVariantMap parameters{
        {"EXAM_TOKEN", "tok"},
        {"EXAM_EXTRAS", QVariantList{QVariantMap{{"EXTRA_ID", 84}, {"RESULT", "ok"}}}},
        {"RESULT", QVariantMap{{"1001", 1}}},
    };
    // Type 14 lands on api/app/exam/update, as the check below shows. The identifier map must come
    // back with the reply unchanged.
    const Delivery d = post(14, parameters, QVariantMap{{"id", 7}});
    ASSERT_TRUE(d.arrived);
    EXPECT_EQ(resultOf(d), 0);
    EXPECT_EQ(d.identifier.toMap().value("id"), 7);

    const auto received = fixture.service().requestsTo("api/app/exam/update");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The body is compared as JSON. The integers 84 and 1 arrive as the strings "84" and "1",
    // while the list and map nesting survives, so the form encoding turns numbers into text at any
    // depth.
    EXPECT_EQ(received[0].body,
              (nlohmann::json{{"EXAM_TOKEN", "tok"},
                              {"EXAM_EXTRAS", {{{"EXTRA_ID", "84"}, {"RESULT", "ok"}}}},
                              {"RESULT", {{"1001", "1"}}}}));
    // rfind from position 0 only finds a match at the start, so this equals 0 exactly when the
    // agent begins with "Tessiv/".
    EXPECT_EQ(received[0].header("User-Agent").rfind("Tessiv/", 0), 0u)
        << received[0].header("User-Agent");
    EXPECT_NE(received[0].header("User-Agent").find("(Mac OS X "), std::string::npos);
    EXPECT_FALSE(received[0].header("Accept-Language").empty());

    // A type without a path goes to the base address itself.
    ASSERT_TRUE(post(31, {{"x", 1}}).arrived);
    // An empty path in requestsTo counts requests made to the base address itself.
    EXPECT_EQ(fixture.service().requestsTo("").size(), 1u);
}

TEST_F(CustomApiTest, AcceptsOnlyJsonAnswersWithStatus2xx)
{
    struct Row
    {
        const char *name;
        Answer answer;
        QVariant expected; // invalid: nil reply; map: exact reply
    };
    // The reply the layer hands over for a rejected answer: a 500 status, non-JSON or scalar
    // bodies, a wrong content type and a dropped connection all give this.
    const QVariantMap failure{{"RESULT", -100}};
    // An empty or whitespace-only 200 body gives a nil reply rather than the failure map.
    // text/javascript with a charset still counts as JSON, and a service refusal such as -7 passes
    // through with its other keys.
    const QList<Row> rows{
        {"500 with JSON", Answer::raw(500, R"({"RESULT":0})", "application/json"), failure},
        {"200 with HTML", Answer::raw(200, "<html>hi</html>", "text/html"), failure},
        {"200 not JSON", Answer::raw(200, "RESULT=0", "application/json"), failure},
        {"200 JSON scalar", Answer::raw(200, "42", "application/json"), failure},
        {"200 empty", Answer::raw(200, "", "text/html"), QVariant()},
        {"200 one space", Answer::raw(200, " ", "application/json"), QVariant()},
        {"text/javascript", Answer::raw(200, R"({"RESULT":-2})", "text/javascript; charset=utf-8"),
         QVariantMap{{"RESULT", -2}}},
        {"service refusal", Answer::withResult(-7, {{"MSG", "x"}}),
         QVariantMap{{"RESULT", -7}, {"MSG", "x"}}},
        {"dropped connection", Answer::dropped(), failure},
    };
    for (const Row &row : rows) {
        // Each row replaces the answer for api/app/exam/end, where type 17 goes.
        fixture.service().setAnswer("api/app/exam/end", row.answer);
        const Delivery d = post(17, {{"k", "v"}});
        ASSERT_TRUE(d.arrived) << row.name;
        // Validity is compared first, so a nil reply is told apart from the failure map before the
        // maps are compared.
        EXPECT_EQ(d.reply.isValid(), row.expected.isValid()) << row.name;
        if (row.expected.isValid()) {
            EXPECT_EQ(d.reply.toMap(), row.expected.toMap()) << row.name;
        }
    }
}

TEST_F(CustomApiTest, TimeOutAndRefusedConnectionReachTheCallerAsFailure)
{
    // Both limits are 300 ms against an answer delayed by 1500 ms, so the request runs out of time
    // about a second before the answer would come.
    CustomAPI::setTimeoutsForTesting(300, 300);
    fixture.service().setAnswer("api/app/exam/end", Answer::delayed(1500));
    EXPECT_EQ(resultOf(post(17, {})), -100);

    QTcpServer probe; // a port that was free a moment ago and is closed now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port is kept, then closed, so connecting to it is refused rather than left hanging.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // The base address is moved to the closed port, so the second request fails at connect.
    fixture.setEnv("TESSIV_API_BASE", QStringLiteral("https://127.0.0.1:%1/").arg(closedPort));
    EXPECT_EQ(resultOf(post(17, {})), -100);
    // The defaults are checked directly, because the 300 ms test values would otherwise hide them:
    // 10 s for numbered requests and 60 s for general ones.
    EXPECT_EQ(CustomAPI::kDefaultNumberedTimeoutMs, 10000);
    EXPECT_EQ(CustomAPI::kDefaultGeneralTimeoutMs, 60000);
}

TEST_F(CustomApiTest, RefusesUntrustedCertificatesAndWrongHostNames)
{
    // Without the CA file the service's certificate is not trusted.
    fixture.setEnv("TESSIV_CA_FILE", QString());
    EXPECT_EQ(resultOf(post(17, {})), -100);

    // A certificate made for another name, from a trusted CA.
    exam_service::ExamService::Options other;
    other.serverNames = {"wrong-host.example"};
    // A second service whose certificate names only wrong-host.example but comes from a CA the
    // program is then told to trust.
    ExamServiceFixture wrongName(other, false);
    fixture.setEnv("TESSIV_CA_FILE", wrongName.caFile());
    fixture.setEnv("TESSIV_API_BASE", wrongName.baseUrl());
    EXPECT_EQ(resultOf(post(17, {})), -100);
    // Neither service recorded a request: the connection is refused during the handshake, before
    // any HTTP request is sent.
    EXPECT_EQ(wrongName.service().requests().size(), 0u);
    EXPECT_EQ(fixture.service().requests().size(), 0u);
}

TEST_F(CustomApiTest, NumbersRequestsAndDeliversOnTheMainThread)
{
    // Clears the shared log queue, so the log lines checked at the end come from this test only.
    QuenvoLogSender::sharedInstance().resetForTesting();
    // The next numbered request must log the index before + 1. This also shows the general request
    // in between takes no number.
    const quint64 before = CustomAPI::getAPIIndex();

    // A general request takes no number.
    bool generalArrived = false;
    QObject target;
    // The general type 1 goes to api/upload_log as a JSON body, unlike the form-encoded numbered
    // types.
    CustomAPI::postToServerWithGeneralType(1, {{"DATA", QVariantList{}}}, &target,
                                           [&](const QVariant &, const QVariant &) {
                                               generalArrived = true;
                                           });
    ASSERT_TRUE(waitUntil([&] { return generalArrived; }));
    const auto logged = fixture.service().requestsTo("api/upload_log");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header("Content-Type"), "application/json");

    // Sent from a worker thread, answered on the main thread.
    Delivery d;
    // The thread's function only posts and returns. The callback is expected later, on the main
    // thread.
    QThread *worker = QThread::create([&] {
        CustomAPI::postToServerWithType(15, {{"EXAM", "x"}}, &target,
                                        [&](const QVariant &reply, const QVariant &) {
                                            d.reply = reply;
                                            d.onMainThread = QThread::currentThread()
                                                == qApp->thread();
                                            d.arrived = true;
                                        });
    });
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return d.arrived; }));
    // The thread is joined before it is deleted. Deleting a running QThread is not allowed.
    worker->wait();
    delete worker;
    EXPECT_TRUE(d.onMainThread);

    const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
    // The logged call line holds the index, the full address and then the parameters after "param:
    // ". Only this prefix is compared.
    const QString calling = QStringLiteral("Calling API (%1): %2api/app/exam/log/upload\nparam: ")
                                .arg(before + 1)
                                .arg(fixture.baseUrl());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const QString &l) { return l.startsWith(calling); }))
        << lines.join("|").toStdString();
    // The success line carries the reply as compact JSON under the same index.
    EXPECT_TRUE(lines.contains(QStringLiteral("API succeeded (%1): {\"RESULT\":0}").arg(before + 1)));
}

// Receives replies through methods looked up by name. One takes the reply and the user info, the
// other takes the reply only. Each call records the arguments it got.
class ReplyTarget : public QObject
{
    Q_OBJECT
public:
    QVariantList calls;
    Q_INVOKABLE void updateAPIReplied(const QVariant &reply, const QVariant &userInfo)
    {
        calls.append(QVariant(QVariantList{reply, userInfo}));
    }
    Q_INVOKABLE void sendLogDidReply(const QVariant &reply) { calls.append(QVariant(QVariantList{reply})); }
};

TEST_F(CustomApiTest, CallsTheNamedReplyMethodOfTheTarget)
{
    QuenvoLogSender::sharedInstance().resetForTesting();
    ReplyTarget target;
    CustomAPI::postToServerWithType(14, {}, "updateAPIReplied", &target, QVariantMap{{"k", 1}});
    CustomAPI::postToServerWithType(14, {}, "sendLogDidReply", &target, QVariantMap{{"k", 2}});
    // A method name the target lacks. The request is still sent, but nothing is called.
    CustomAPI::postToServerWithType(14, {}, "noSuchMethod", &target, QVariantMap{});
    // Waits until all three requests have reached the service, so the missing third call is not
    // just a slow one.
    ASSERT_TRUE(fixture.waitForRequests("api/app/exam/update", 3));
    ASSERT_TRUE(waitUntil([&] { return target.calls.size() == 2; }));
    // A predicate that never holds turns this into a 200 ms pause, long enough for a stray third
    // call to show up.
    waitUntil([] { return false; }, 200); // nothing more arrives
    ASSERT_EQ(target.calls.size(), 2);
    int twoArgs = 0;
    for (const QVariant &call : target.calls) {
        const QVariantList args = call.toList();
        EXPECT_EQ(args[0].toMap().value("RESULT"), 0);
        // Only updateAPIReplied takes two arguments, so exactly one call carries the user info,
        // with k equal to 1.
        if (args.size() == 2) {
            ++twoArgs;
            EXPECT_EQ(args[1].toMap().value("k"), 1);
        }
    }
    EXPECT_EQ(twoArgs, 1);
    // The request without a reply method is still logged.
    const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
    // All three requests are logged as succeeded, the one without a reply method included.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith("API succeeded"); }),
              3);
}

TEST_F(CustomApiTest, BlockingPostKeepsTheAcceptanceRules)
{
    const std::string url = fixture.service().baseUrl() + "api/app/crash";
    // The queued answers are used one per call, in order: 500 with JSON, then HTML, then a good
    // reply.
    fixture.service().queueAnswers(
        "api/app/crash",
        {Answer::raw(500, R"({"RESULT":0})", "application/json"),
         Answer::raw(200, "<html/>", "text/html"), Answer::withResult(0, {{"ID", 5}})});
    // The 500 answer is refused even though its body is valid JSON with RESULT 0.
    EXPECT_FALSE(CustomAPI::postSync(QString::fromStdString(url), {{"a", 1}}).ok);
    EXPECT_FALSE(CustomAPI::postSync(QString::fromStdString(url), {{"a", 1}}).ok);
    const ApiOutcome good = CustomAPI::postSync(QString::fromStdString(url), {{"a", 1}});
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.reply.toMap().value("ID"), 5);
    // The blocking path form-encodes too: the integer 1 arrives as "1".
    EXPECT_EQ(fixture.service().requestsTo("api/app/crash").back().body,
              (nlohmann::json{{"a", "1"}}));

    // Type 12 through the layer: blocking, the reply already there when the call returns.
    Delivery d;
    QObject target;
    // Type 12 goes to api/app/crash through the blocking call.
    CustomAPI::postToServerWithType(12, {{"CRASH_LOG", "x"}}, &target,
                                    [&](const QVariant &reply, const QVariant &) {
                                        d.arrived = true;
                                        d.reply = reply;
                                    });
    // The count is four, three postSync calls plus this one, read before any waiting. This shows
    // the request was made before postToServerWithType returned.
    EXPECT_EQ(fixture.service().requestsTo("api/app/crash").size(), 4u);
    ASSERT_TRUE(waitUntil([&] { return d.arrived; }));
    EXPECT_EQ(resultOf(d), 0);

    // No answer within the time-out: a failure once the time-out has passed.
    CustomAPI::setTimeoutsForTesting(300, 300);
    // The answer is delayed by 3000 ms against a 300 ms limit. Finishing in under 2000 ms shows
    // the call gave up on its own time-out rather than waiting for the answer.
    fixture.service().setAnswer("api/app/crash", Answer::delayed(3000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CustomAPI::postSync(QString::fromStdString(url), {}).ok);
    EXPECT_LT(clock.elapsed(), 2000);

    // Untrusted certificate: fails.
    fixture.setEnv("TESSIV_CA_FILE", QString());
    EXPECT_FALSE(CustomAPI::postSync(QString::fromStdString(url), {}).ok);
}

TEST_F(CustomApiTest, WholeReplyMustArriveWithinTheTimeLimitAndTheSizeLimit)
{
    // A byte every 50 ms: Qt's transfer time-out, which starts again with each byte, never ends
    // it; the whole answer would take about ten seconds, against a limit of half a second.
    Answer dripping = Answer::dripping(50);
    // 200 bytes at 50 ms each makes the 10000 ms the comment above speaks of, twenty times the 500
    // ms limit.
    dripping.padBytes = 200;
    // 9 MiB, 9437184 bytes, is above the 8388608-byte limit named in the expected error.
    constexpr size_t kTooLarge = 9 * 1024 * 1024;
    const struct
    {
        const char *name;
        Answer answer;
        int timeoutMs; // 0: the default
        const char *error;
    } cases[] = {
        {"dripping", dripping, 500, "Request failed: no whole answer within 500 ms"},
        {"too large", Answer::oversize(kTooLarge), 0, "Request failed: the answer is larger than 8388608 bytes"},
        {"too large, length not announced", Answer::oversize(kTooLarge, true), 0,
         "Request failed: the answer is larger than 8388608 bytes"},
    };
    const QString crashUrl = fixture.baseUrl() + "api/app/crash";
    for (const auto &c : cases) {
        // The second limit is set to 0 in every case. Only the first changes, and only the
        // dripping case sets it.
        CustomAPI::setTimeoutsForTesting(c.timeoutMs, 0);
        // Each queued answer is used once, so the asynchronous and the blocking paths each get
        // their own copy on their own path.
        fixture.service().queueAnswers("api/app/exam/end", {c.answer});
        EXPECT_EQ(resultOf(post(17, {})), -100) << c.name;
        fixture.service().queueAnswers("api/app/crash", {c.answer});
        const ApiOutcome blocking = CustomAPI::postSync(crashUrl, {});
        EXPECT_FALSE(blocking.ok) << c.name;
        // The error text is compared exactly, so it must name the limit that was hit.
        EXPECT_EQ(blocking.error, c.error) << c.name;
    }
    // A large answer within the limit is still taken.
    CustomAPI::setTimeoutsForTesting(0, 0);
    // 1 MiB without an announced length is well under 8 MiB, so the size check still lets it
    // through.
    fixture.service().queueAnswers("api/app/exam/end", {Answer::oversize(1024 * 1024, true)});
    EXPECT_EQ(resultOf(post(17, {})), 0);
}

TEST(CustomApiHeaders, AcceptLanguageWeighsAtMostSixLanguages)
{
    // The simulated language list is saved and put back at the end, so later tests see it
    // unchanged.
    const QStringList saved = platform::host().preferredLanguages();
    platform::sim::setPreferredLanguages({"zh-Hant-TW", "en-US", "ko", "vi", "fr", "de", "ja"});
    // Weights start at 1 and fall by 0.1 per language. The seventh, ja, is left out.
    EXPECT_EQ(CustomAPI::acceptLanguage(),
              "zh-Hant-TW;q=1, en-US;q=0.9, ko;q=0.8, vi;q=0.7, fr;q=0.6, de;q=0.5");
    platform::sim::setPreferredLanguages({"en-GB"});
    EXPECT_EQ(CustomAPI::acceptLanguage(), "en-GB;q=1");
    platform::sim::setPreferredLanguages(saved);
}

TEST(ApiError, FallsBackToTheGeneralTextForUnknownCodes)
{
    const QString general = CustomUtil::langStr("LOCALIZE_COMMON_WARN_TITLE_API_FAILED");
    EXPECT_EQ(ApiError::getErrorStringFromResponse(-999), general);
    // A code with an entry answers the entry's own text.
    EXPECT_EQ(ApiError::getErrorStringFromResponse(-2),
              CustomUtil::localizedString("API_ERROR_-2"));
    EXPECT_TRUE(ApiError::getErrorStringFromResponse(-2).startsWith("Sign-in failed"));
    // The test treats a look-up that returns its own key as having no entry. -100 then falls back
    // to the general text, or else gives its own.
    EXPECT_EQ(ApiError::getErrorStringFromResponse(-100),
              CustomUtil::localizedString("API_ERROR_-100") == "API_ERROR_-100"
                  ? general
                  : CustomUtil::localizedString("API_ERROR_-100"));
}

} // namespace

#include "custom_api_test.moc"
