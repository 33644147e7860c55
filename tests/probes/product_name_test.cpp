// The product-name look-up: reply parsing, the request, and what a failure leaves.
#include "probes/product_name.h"
#include "service/reply_limits.h"
#include "service/quenvo_log_sender.h"

#include "support/product_name_server.h"

#include <QThread>

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using ProductName::Answer;

namespace {

// One row of the reply table: the label names the row in failure traces, the body is what the
// service sent, and the kind and name are what parseReply must return for it.
struct ReplyCase
{
    const char *label;
    // std::nullopt means no reply arrived at all, which is kept apart from a reply whose body is
    // empty; both rows expect NoAnswer.
    std::optional<QByteArray> body;
    Answer::Kind kind;
    QString name;
};

TEST(ProductNameReply, Cases)
{
    // The name is the text between the configCode tags, kept exactly, spaces included. An empty
    // tag still counts as a Name. A start tag with no closing tag after it gives UnknownResponse,
    // while an empty, ten-byte or non-UTF-8 body gives NoAnswer.
    const ReplyCase cases[] = {
        {"name", QByteArray("<?xml version=\"1.0\"?><root><name>CPU</name><configCode>MacBook Pro (15-inch, 2018)"
                            "</configCode><locale>en_US</locale></root>"),
         Answer::Kind::Name, "MacBook Pro (15-inch, 2018)"},
        {"untrimmed", QByteArray("<configCode> iMac (Retina 5K, 27-inch, 2019) </configCode>"), Answer::Kind::Name,
         " iMac (Retina 5K, 27-inch, 2019) "},
        {"empty name", QByteArray("<configCode></configCode>"), Answer::Kind::Name, ""},
        {"no reply", std::nullopt, Answer::Kind::NoAnswer, ""},
        {"empty", QByteArray(""), Answer::Kind::NoAnswer, ""},
        {"ten characters", QByteArray("<root/>   "), Answer::Kind::NoAnswer, ""},
        {"not UTF-8", QByteArray("<configCode>\xff\xfe</configCode>"), Answer::Kind::NoAnswer, ""},
        {"no closing tag", QByteArray("<root><configCode>MacBook Pro</root>"), Answer::Kind::UnknownResponse, ""},
        {"closing tag first", QByteArray("</configCode> and then <configCode>x"), Answer::Kind::UnknownResponse, ""},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.label);
        // parseReply is called without any network, so every kind can be checked from the bytes
        // alone.
        const Answer answer = ProductName::parseReply(c.body);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.name, c.name);
    }
}

TEST(ProductNameReply, QueryIsTheSerialTail)
{
    // The query is the serial's tail, and its length follows the serial's length: 12 characters
    // give the last four ("C02X1234JG5J" gives "JG5J"), 11 give three and 10 give two. A
    // 7-character or empty serial gives no query.
    EXPECT_EQ(ProductName::queryValue("C02X1234JG5J"), QString("JG5J"));
    EXPECT_EQ(ProductName::queryValue("W8814ABCDEF"), QString("DEF"));
    EXPECT_EQ(ProductName::queryValue("H7XQ2LMN4P"), QString("4P"));
    EXPECT_EQ(ProductName::queryValue("ABCDEFG"), std::nullopt);
    EXPECT_EQ(ProductName::queryValue(""), std::nullopt);
    // The query is percent-encoded into the cc parameter, so "a&b" becomes "a%26b" and its "&"
    // cannot start a second parameter.
    EXPECT_EQ(ProductName::lookUpUrl("https://names.example/", "a&b").toString(QUrl::FullyEncoded),
              "https://names.example/sp/product?cc=a%26b");
}

// The look-up blocks its thread; run it on one of its own, as the program does.
Answer lookUpOnThread(const QString &serial)
{
    Answer answer;
    // The answer is captured by reference. It is only read after wait(), so the thread has
    // finished writing it before it is returned or the thread is deleted.
    QThread *thread = QThread::create([&] { answer = ProductName::lookUp(serial); });
    thread->start();
    thread->wait();
    delete thread;
    return answer;
}

bool hasLine(const QString &text)
{
    // QStringList::contains matches a whole pending line, not a substring of one.
    return QuenvoLogSender::sharedInstance().pendingLogs().contains(text);
}

class ProductNameLookUp : public ::testing::Test
{
protected:
    // The log sender is shared across tests, so it is cleared first; otherwise lines left by an
    // earlier test could make a later check pass or fail.
    void SetUp() override { QuenvoLogSender::sharedInstance().resetForTesting(); }
};

TEST_F(ProductNameLookUp, AsksForTheSerialTailAndReadsTheName)
{
    ProductNameServer server;
    server.setReply("<root><configCode>MacBook Pro (15-inch, 2018)</configCode></root>");
    const Answer answer = lookUpOnThread("C02X1234JG5J");
    EXPECT_EQ(answer.kind, Answer::Kind::Name);
    EXPECT_EQ(answer.name, "MacBook Pro (15-inch, 2018)");
    // Only the serial's tail goes to the service, never the whole serial.
    EXPECT_EQ(server.queries(), QStringList{"JG5J"});
    const QList<QByteArray> bodies = server.requestBodies();
    ASSERT_EQ(bodies.size(), 1);
    // Either of the two request bodies is accepted, and the actual body is printed if neither
    // matches.
    EXPECT_TRUE(bodies.first() == "{Page:0, Take:10}" || bodies.first() == "17") << bodies.first().toStdString();
}

TEST_F(ProductNameLookUp, ErrorStatusBodyIsStillRead)
{
    ProductNameServer server;
    server.setReply("Not Found", 404); // short: no name, nothing logged at level 3
    EXPECT_EQ(lookUpOnThread("C02X1234JG5J").kind, Answer::Kind::NoAnswer);
    // The 9-byte error page is parsed like any other reply; it ends as NoAnswer, so no "unknown
    // model response" line may appear.
    EXPECT_TRUE(QuenvoLogSender::sharedInstance().pendingLogs().filter("unknown model response").isEmpty());
}

TEST_F(ProductNameLookUp, UnknownResponseIsLogged)
{
    ProductNameServer server;
    const QByteArray body = "<html><body>Service moved</body></html>";
    server.setReply(body);
    EXPECT_EQ(lookUpOnThread("C02X1234JG5J").kind, Answer::Kind::UnknownResponse);
    // The log line carries the whole unexpected body after its prefix, read as Latin-1.
    EXPECT_TRUE(hasLine("unknown model response: " + QString::fromLatin1(body)));
}

TEST_F(ProductNameLookUp, ShortSerialAndDeadServiceGiveNoAnswer)
{
    ProductNameServer server;
    EXPECT_EQ(lookUpOnThread("SHORT").kind, Answer::Kind::NoAnswer);
    // "SHORT" has five characters, so queryValue gives nothing and the look-up stops before any
    // request is made.
    EXPECT_TRUE(server.queries().isEmpty()); // not asked at all

    UnreachableProductNameService dead;
    // A service that cannot be reached gives NoAnswer, not UnknownResponse.
    EXPECT_EQ(lookUpOnThread("C02X1234JG5J").kind, Answer::Kind::NoAnswer);
}

TEST_F(ProductNameLookUp, ReplyMustArriveWholeWithinItsTimeLimitAndSize)
{
    ProductNameServer server;
    // The URL is built by hand so that fetchReply can be called with its own 300 ms limit instead
    // of the one lookUp uses.
    const QUrl url = ProductName::lookUpUrl(ProductName::baseAddress(), QStringLiteral("JG5J"));
    // A byte every 40 ms restarts a transfer time-out each time; the limit is for the whole reply.
    server.setReply("<root><configCode>MacBook Pro (15-inch, 2018)</configCode></root>");
    // The 65-byte reply at one byte every 40 ms takes about 2600 ms, far beyond the 300 ms limit,
    // even though bytes keep arriving.
    server.setDripMs(40);
    std::optional<QByteArray> body;
    QThread *thread = QThread::create([&] { body = ProductName::fetchReply(url, 300); });
    thread->start();
    thread->wait();
    delete thread;
    // If a body was returned anyway, it is printed so the failure shows what arrived.
    EXPECT_FALSE(body) << body.value_or(QByteArray()).toStdString();

    // A body beyond the size limit is refused.
    server.setDripMs(0);
    // The padding alone is kMaxBodyBytes long, so the tags push the body past the limit and the
    // whole reply is refused.
    server.setReply("<root><configCode>" + QByteArray(ReplyLimits::kMaxBodyBytes, 'x') + "</configCode></root>");
    EXPECT_EQ(lookUpOnThread("C02X1234JG5J").kind, Answer::Kind::NoAnswer);
}

} // namespace
