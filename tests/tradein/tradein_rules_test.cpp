// The trade-in flow's decisions as plain functions: the recycle-data bodies and replies, the
// strict price, the counts and condition rows, the ID and receipt bodies, the questionnaires'
// rules and the web pages' navigation rule.
#include "app/custom_util.h"
#include "service/api_error.h"
#include "tradein/cosmetics_rules.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_rules.h"

#include <tuple>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The partner's words as shown: set apart from ours by a first-strong isolate.
QString isolated(const QString &words)
{
    return words.isEmpty() ? words : QChar(0x2068) + words + QChar(0x2069);
}

QList<qint64> ints(const QJsonArray &array)
{
    QList<qint64> out;
    for (const QJsonValue &v : array)
        out << qint64(v.toDouble());
    return out;
}

} // namespace

TEST(RecycleData, ExamArraysSortEveryMarkAndDropTheRest)
{
    // A run's results as the page host and the result boxes leave them.
    const QVariantMap results{{"1001", 1}, {"1002", 0},  {"1003", -1}, {"1004", -2}, {"1005", 1},
                              {"1006", 7}, {"1007", -3}, {"abc", 1},   {"1008", 0}};
    const RecycleData::ExamArrays a = RecycleData::examArrays(results);
    EXPECT_EQ(ints(a.pass), (QList<qint64>{1001, 1005}));
    EXPECT_EQ(ints(a.failed), (QList<qint64>{1002, 1008}));
    EXPECT_EQ(ints(a.undone), (QList<qint64>{1003}));
    EXPECT_EQ(ints(a.unsupport), (QList<qint64>{1004}));

    const QJsonObject empty = RecycleData::storeCodeBody({}, {}, QStringLiteral("   "));
    for (const char *key : {"pass", "exams", "undone", "unsupport"})
        EXPECT_TRUE(empty.value(QLatin1String(key)).isArray() && empty.value(QLatin1String(key)).toArray().isEmpty()) << key;
    EXPECT_EQ(empty.value("store_code").toString(), "   "); // sent as typed
    EXPECT_TRUE(empty.value("capacity").isNull());          // no recognised disk
}

TEST(RecycleData, StoreCodeRepliesAreReadByTypeNotByLooks)
{
    using A = RecycleData::StoreCodeAnswer;
    struct Case { const char *reply; A::Kind kind; };
    const Case cases[] = {
        {R"({"result":0,"order_id":7,"user_id":5,"price":1200.5})", A::Accepted},
        {R"({"result":0.0,"order_id":7,"user_id":5,"price":0})", A::Accepted},
        {R"({"result":-1})", A::Refused},
        {R"({"result":-1.0,"order_id":1})", A::Refused},
        {R"({"result":"0","order_id":7,"user_id":5,"price":1})", A::Unreadable},
        {R"({"order_id":7,"user_id":5,"price":1})", A::Unreadable},
        {R"({"result":3})", A::Unreadable},
        {R"({"result":0,"order_id":"7","user_id":5,"price":1})", A::Unreadable},
        {R"({"result":0,"order_id":7.5,"user_id":5,"price":1})", A::Unreadable},
        {R"({"result":0,"order_id":7,"user_id":5})", A::Unreadable},
        {R"({"result":0,"order_id":7,"user_id":5,"price":-3})", A::Unreadable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecycleData::readStoreCodeReply(json(c.reply)).kind, c.kind) << c.reply;
    const A ok = RecycleData::readStoreCodeReply(json(R"({"result":0,"order_id":70001,"user_id":501,"price":12800})"));
    EXPECT_EQ(ok.orderId, 70001);
    EXPECT_EQ(ok.userId, 501);
    EXPECT_DOUBLE_EQ(ok.price, 12800);
}

TEST(RecycleData, TheShapeOfAReplyNamesNoValue)
{
    const QString shape = RecycleData::describeShape(json(R"({"result":0,"code":"918273"})"));
    EXPECT_FALSE(shape.contains("918273"));
    EXPECT_TRUE(shape.contains("code: text"));
}

TEST(TradeInRules, PriceIsReadStrictly)
{
    struct Case { const char *text; std::optional<double> price; };
    const Case cases[] = {
        {"1200", 1200},   {" 1200.50 ", 1200.5}, {"0", 0},        {"0.5", 0.5},
        {"", {}},         {"1,200", {}},         {"12a", {}},     {"a12", {}},
        {"-5", {}},       {"+5", {}},            {"1e3", {}},     {"1.234", {}},
        {"1.", {}},       {".5", {}},            {"1.2.3", {}},   {"nan", {}},
        {"9999999999999", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TradeInRules::parsePrice(QString::fromUtf8(c.text)), c.price) << c.text;
}

TEST(TradeInRules, ExamsNotPassedAndSummaryTexts)
{
    // testCount minus the 1 and -2 marks; separators (-3) never count.
    EXPECT_EQ(TradeInRules::testStatus({1, -3, -2, -3, 1}, 3), 0);
    EXPECT_EQ(TradeInRules::testStatus({0, -3, 0, -3, -1, -3, 1}, 4), 3);
    EXPECT_LT(TradeInRules::testStatus({1, 1, 1}, 2), 1); // more passes than exams
    EXPECT_EQ(TradeInRules::notPassedCount({{"1", 0}, {"2", 0}, {"3", -1}, {"4", -2}, {"5", 1}}), 3);
    EXPECT_EQ(TradeInRules::capacityText({256, 1000}), "256 GB 1000 GB ");
    EXPECT_EQ(TradeInRules::cpuText("Apple M2", 8, "3.5"), "Apple M2 8 cores 3.5 Ghz");
    // A value the Mac did not give leaves no unit behind.
    EXPECT_EQ(TradeInRules::cpuText("Apple M4", 10, ""), "Apple M4 10 cores");
    EXPECT_EQ(TradeInRules::cpuText("Apple M4", 0, " "), "Apple M4");
    EXPECT_EQ(TradeInRules::memoryText("16"), "16 GB");
    EXPECT_EQ(TradeInRules::memoryText(""), "");
    EXPECT_EQ(TradeInRules::capacityText({256, QString()}), "256 GB ");
    EXPECT_EQ(TradeInRules::currencyText(1200, "en_US"), "$1,200.00");
}

TEST(TradeInRules, ConditionRowsFromTheVisualExam)
{
    struct Case { QVariantList codes; const char *display, *exterior, *accessories; };
    const Case cases[] = {
        // Nothing checked: no row claims anything, the accessories included.
        {{}, "NoDisplayCondition", "NoExteriorCondition", "NoAccessoriesCondition"},
        {{"77", "95", "85", "87"}, "NoDisplayCondition", "NoExteriorCondition", "NoAccessoriesCondition"},
        {{86, 88}, "NoDisplayCondition", "NoExteriorCondition", "NoChargerNoBox"},
        {{77, 95, 73, 85, 87}, "DisplayConditionOK", "ExteriorCondition73", "HasChargerAndBox"},
        {{77}, "NoDisplayCondition", "NoExteriorCondition", "NoChargerNoBox"},
        {{77, 79}, "DisplayConditionFail", "NoExteriorCondition", "NoChargerNoBox"},
        {{74, 76}, "NoDisplayCondition", "ExteriorCondition74", "NoChargerNoBox"},
        {{85}, "NoDisplayCondition", "NoExteriorCondition", "NoChargerNoBox"},
        {{85, 88}, "NoDisplayCondition", "NoExteriorCondition", "HasChargerNoBox"},
        {{86, 87}, "NoDisplayCondition", "NoExteriorCondition", "NoChargerHasBox"},
        {{"77", "95", "73", 74}, "NoDisplayCondition", "ExteriorCondition74", "NoChargerNoBox"}, // text codes
    };
    for (const Case &c : cases) {
        const QList<qint64> codes = TradeInRules::visualExamCodes({{"visual_exam", c.codes}});
        EXPECT_EQ(TradeInRules::displayConditionKey(codes), c.display);
        EXPECT_EQ(TradeInRules::exteriorConditionKey(codes), c.exterior);
        EXPECT_EQ(TradeInRules::accessoriesConditionKey(codes), c.accessories);
    }
    // Only whole numbers are codes: a fraction is not the code below it, and a number beyond
    // what a double holds exactly is none at all.
    const QJsonObject reply = json(R"({"visual_exam":[77.9,95,1e300,-1e300,85.0,87,"88",-0.5]})");
    EXPECT_EQ(TradeInRules::visualExamCodes(reply.toVariantMap()), (QList<qint64>{95, 85, 87}));
    EXPECT_EQ(TradeInRules::visualExamCodes({{"visual_exam", QVariantList{qQNaN(), qInf(), 9007199254740992.0}}}),
              (QList<qint64>{9007199254740992}));
    EXPECT_FALSE(TradeInRules::hasVisualExam({}));
    EXPECT_TRUE(TradeInRules::hasVisualExam({{"visual_exam", QVariantList{"x"}}}));
}

TEST(TradeInRules, ReceiptRequestAndFile)
{
    // Every value form-encoded: a code cannot add a field.
    EXPECT_EQ(TradeInRules::printExportBody("P1&x=2 +%"), "print_code=P1%26x%3D2%20%2B%25");
    // The code comes as text or as a whole number.
    const std::pair<const char *, const char *> codes[] = {
        {R"({"result":0,"print_code":"P7"})", "P7"},
        {R"({"result":0,"print_code":70001})", "70001"},
        {R"({"result":0,"print_code":70001.0})", "70001"},
        {R"({"result":"0","print_code":"P7"})", nullptr},
        {R"({"result":0})", nullptr},
        {R"({"result":0,"print_code":""})", nullptr},
        {R"({"result":0,"print_code":7.5})", nullptr},
        {R"({"result":0,"print_code":1e300})", nullptr},
        {R"({"result":0,"print_code":true})", nullptr},
        {R"({"result":1,"print_code":"P7"})", nullptr},
    };
    for (const auto &[reply, code] : codes)
        EXPECT_EQ(TradeInRules::printCodeOf(json(reply)),
                  code ? std::optional<QString>(QString::fromLatin1(code)) : std::nullopt) << reply;
    EXPECT_TRUE(TradeInRules::isPdf("%PDF-1.4\n..."));
    EXPECT_FALSE(TradeInRules::isPdf("<html>%PDF"));
}

TEST(TradeInRules, ReceiptNameIsTheSuggestedNameMadeSafe)
{
    // The name a Content-Disposition header suggests, as sent.
    const std::pair<QByteArray, QString> headers[] = {
        {R"(attachment; filename="receipt-P70001.pdf")", "receipt-P70001.pdf"},
        {"attachment; filename=plain.pdf", "plain.pdf"},
        {R"(attachment; filename="a\"b.pdf"; size=3)", "a\"b.pdf"},
        {R"(attachment; filename="fallback.pdf"; filename*=UTF-8''%E6%94%B6%E6%93%9A.pdf)", QString::fromUtf8("收據.pdf")},
        {R"(attachment; filename*=utf-8'en'caf%C3%A9.pdf)", QString::fromUtf8("café.pdf")},
        {"attachment", ""},
        {"", ""},
    };
    for (const auto &[header, name] : headers)
        EXPECT_EQ(TradeInRules::suggestedFileName(header), name) << header.toStdString();

    // The suggested name reduced to a safe base name; ours only when nothing of it is left.
    const struct
    {
        QString suggested, order, name;
    } cases[] = {
        {"receipt-P70001.pdf", "70001", "receipt-P70001.pdf"},
        {"Receipt.PDF", "70001", "Receipt.pdf"},
        {"statement", "70001", "statement.pdf"},
        {"../../../../tmp/evil.sh", "70001", "evil.sh.pdf"},
        {"C:\\Users\\x\\r.pdf", "70001", "r.pdf"},
        {".hidden.pdf", "70001", "hidden.pdf"},
        {"-rf.pdf", "70001", "rf.pdf"},
        {"my receipt (1).pdf", "70001", "my_receipt_1.pdf"},
        {QString::fromUtf8("收據 7.pdf"), "70001", QString::fromUtf8("收據_7.pdf")},
        {QString::fromUtf8("a\nb\0c.pdf", 9), "70001", "a_b_c.pdf"},
        {QString::fromUtf8("r\uFF0F\u2001x.pdf"), "70001", "r_x.pdf"}, // a full-width slash and a wide space
        // Whole characters: a letter keeps its marks (Thai, Devanagari, a decomposed accent), a mark
        // on anything else goes with it, an emoji sequence is one run left out.
        {QString::fromUtf8("ร้าน 7.pdf"), "70001", QString::fromUtf8("ร้าน_7.pdf")},
        {QString::fromUtf8("हिन्दी रसीद.pdf"), "70001", QString::fromUtf8("हिन्दी_रसीद.pdf")},
        {QString::fromUtf8("cafe\u0301.pdf"), "70001", QString::fromUtf8("cafe\u0301.pdf")},
        {QString::fromUtf8(".\u0301-\u0301x#\u0301y.pdf"), "70001", "x_y.pdf"},
        {QString::fromUtf8("a👩‍👩‍👧b🇹🇭c.pdf"), "70001", "a_b_c.pdf"},
        {QString::fromUtf8("\u202Eabc\u200Bd.pdf"), "70001", "abc_d.pdf"}, // format characters are no letters
        {"a" + QString::fromUtf8("ก้").repeated(30), "70001", "a" + QString::fromUtf8("ก้").repeated(16) + ".pdf"},
        {QString(300, u'x') + ".pdf", "70001", QString(TradeInRules::kMaxReceiptStemBytes, u'x') + ".pdf"},
        {QString(60, QChar(0x6536)) + ".pdf", "70001", QString(33, QChar(0x6536)) + ".pdf"}, // 3 bytes each
        // Long suggestions: the cap falls between whole characters, four-byte ones included.
        {QString(99'000, u'.') + "x.pdf", "70001", "x.pdf"},
        {QString(30'000, u'x') + QString(99'000, u'.'), "70001", QString(TradeInRules::kMaxReceiptStemBytes, u'x') + ".pdf"},
        {"a" + QString::fromUtf8("\U0001D400").repeated(30'000), "70001", "a" + QString::fromUtf8("\U0001D400").repeated(24) + ".pdf"},
        {"", "70001", "receipt-70001.pdf"},
        {"..", "70001", "receipt-70001.pdf"},
        {"/", "70001", "receipt-70001.pdf"},
        {".pdf", "70001", "receipt-70001.pdf"},
        {"%%%.pdf", "A-7_b", "receipt-A-7_b.pdf"},
        // The order number, from the partner too, is reduced as well.
        {"", "../../etc/passwd", "receipt-etcpasswd.pdf"},
        {"", "7/..\\8", "receipt-78.pdf"},
        {"", "..", "receipt.pdf"},
        {"", "", "receipt.pdf"},
        {"", QString(100, u'1'), "receipt-" + QString(64, u'1') + ".pdf"},
    };
    // A header as long as a reply's headers may be gives its name cut like any other.
    EXPECT_EQ(TradeInRules::receiptFileName(
                  TradeInRules::suggestedFileName("attachment; filename=\"" + QByteArray(99'000, 'r') + ".pdf\""), "7"),
              QString(TradeInRules::kMaxReceiptStemBytes, u'r') + ".pdf");
    for (const auto &c : cases) {
        const QString name = TradeInRules::receiptFileName(c.suggested, c.order);
        EXPECT_EQ(name, c.name) << c.suggested.toStdString() << " / " << c.order.toStdString();
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), TradeInRules::kMaxReceiptStemBytes + 4) << name.toStdString();
    }
}

TEST(TradeInRules, BrandLinksLeaveForTheBrowser)
{
    const QString brand = "brand.example";
    struct Case { const char *url; bool browser; };
    const Case cases[] = {
        {"https://brand.example/shops", true},
        {"https://www.partner.example/?next=https://brand.example/x", true}, // in the query
        {"https://BRAND.example/", true},
        {"https://www.partner.example/banner/app/prices", false},
        {"https://brand.examples.org/", true}, // the text is contained
        {"about:blank", false},
        {"data:text/html,<a href='https://brand.example/'>shops</a>", false}, // the page's own content
    };
    for (const Case &c : cases)
        EXPECT_EQ(TradeInRules::opensInBrowser(QUrl(c.url), brand), c.browser) << c.url;
    EXPECT_FALSE(TradeInRules::opensInBrowser(QUrl("https://brand.example/"), QString()));
}

TEST(Cosmetics, BrkEntryAndTavloChoiceRules)
{
    ASSERT_EQ(BrkCosmetics::toggles().size(), 14);
    EXPECT_EQ(BrkCosmetics::toggles().at(11).title, "屏裂");
    const QJsonObject body = BrkCosmetics::rankBody("tok", "C02X", "Fail", "屏裂");
    EXPECT_EQ(QJsonDocument(body).toJson(QJsonDocument::Compact),
              QByteArray(R"({"EXAM_TOKEN":"tok","IMEI":"C02X","RANKS":[{"RANK":"Fail","TYPE":"屏裂"}]})"));

    ASSERT_EQ(TavloCosmetics::answerCodes().size(), 26);
    EXPECT_EQ(TavloCosmetics::codesSwitchedOffBy("1000"), QStringList{"1001"});
    EXPECT_EQ(TavloCosmetics::codesSwitchedOffBy("1020"), QStringList{"1019"});
    EXPECT_EQ(TavloCosmetics::codesSwitchedOffBy("56"), (QStringList{"20", "21", "22"}));
    EXPECT_EQ(TavloCosmetics::codesSwitchedOffBy("700"), (QStringList{"128", "256", "512", "1024"}));
    EXPECT_TRUE(TavloCosmetics::codesSwitchedOffBy("1032").isEmpty());
    EXPECT_TRUE(TavloCosmetics::warnsAboutAppleId("1020"));
    EXPECT_FALSE(TavloCosmetics::warnsAboutAppleId("1019"));

    const QStringList seven{"1000", "1015", "1017", "1019", "20", "17", "8"};
    EXPECT_EQ(TavloCosmetics::answerCount(seven + QStringList{"1032", "1034"}), 7);
    EXPECT_FALSE(TavloCosmetics::sendLooksReady(7));
    EXPECT_FALSE(TavloCosmetics::isComplete(7));
    EXPECT_TRUE(TavloCosmetics::sendLooksReady(8));
    EXPECT_TRUE(TavloCosmetics::isComplete(8));
}

TEST(PartnerFailures, EveryOutcomeIsOneOfFiveKinds)
{
    using K = PartnerFailure;
    using S = ReplyLimits::Stop;
    struct Case
    {
        const char *name;
        QNetworkReply::NetworkError error;
        int status;
        S stop;
        QByteArray body;
        K kind;
        QString message;
    };
    const Case cases[] = {
        {"refused connection", QNetworkReply::ConnectionRefusedError, 0, S::None, {}, K::Unreachable, {}},
        {"unknown host", QNetworkReply::HostNotFoundError, 0, S::None, {}, K::Unreachable, {}},
        {"untrusted certificate", QNetworkReply::SslHandshakeFailedError, 0, S::None, {}, K::Unreachable, {}},
        {"dropped after the headers", QNetworkReply::RemoteHostClosedError, 200, S::None, {}, K::Unreachable, {}},
        {"deadline", QNetworkReply::OperationCanceledError, 0, S::Deadline, {}, K::TimedOut, {}},
        {"transfer time-out", QNetworkReply::TimeoutError, 0, S::None, {}, K::TimedOut, {}},
        {"too large", QNetworkReply::OperationCanceledError, 200, S::TooLarge, {}, K::Unreadable, {}},
        // An error status is the service failing, not a no, whatever its body says.
        {"error status with a message", QNetworkReply::ContentNotFoundError, 404, S::None,
         R"({"result":-1,"message":"  Order\n  closed  "})", K::ErrorStatus, "Order closed"},
        {"outage with a message", QNetworkReply::ServiceUnavailableError, 503, S::None,
         R"({"message":"Down for maintenance"})", K::ErrorStatus, "Down for maintenance"},
        {"upper-case MESSAGE", QNetworkReply::InternalServerError, 500, S::None, R"({"RESULT":-1,"MESSAGE":"Token expired"})",
         K::ErrorStatus, "Token expired"},
        {"error status, HTML", QNetworkReply::InternalServerError, 500, S::None, "<html>busy</html>", K::ErrorStatus, {}},
        {"message not a text", QNetworkReply::InternalServerError, 503, S::None, R"({"message":7})", K::ErrorStatus, {}},
        {"not JSON", QNetworkReply::NoError, 200, S::None, "<html>", K::Unreadable, {}},
        {"JSON array", QNetworkReply::NoError, 200, S::None, "[0]", K::Unreadable, {}},
        {"accepted", QNetworkReply::NoError, 200, S::None, R"({"result":0})", K::None, {}},
    };
    for (const Case &c : cases) {
        TransferFacts facts;
        facts.networkError = c.error;
        facts.httpStatus = c.status;
        facts.stop = c.stop;
        facts.timeoutMs = 60'000;
        facts.maxBodyBytes = ReplyLimits::kMaxBodyBytes;
        const PartnerReply reply = PartnerRequest::classify(facts, c.body);
        EXPECT_EQ(reply.ok, c.kind == K::None) << c.name;
        EXPECT_EQ(reply.failureKind(), c.kind) << c.name;
        EXPECT_EQ(reply.partnerMessage, isolated(c.message)) << c.name;
        EXPECT_EQ(reply.failure.isEmpty(), c.kind == K::None) << c.name; // the log always has the reason
    }
    // A page's own refusal takes the message of the reply that arrived.
    PartnerReply arrived;
    arrived.ok = true;
    arrived.status = 200;
    arrived.object = json(R"({"result":-1,"message":"Phone number unknown"})");
    const PartnerReply refused = PartnerReply::refused(arrived, "profile refused");
    EXPECT_EQ(refused.failureKind(), K::Refused);
    EXPECT_EQ(refused.partnerMessage, isolated("Phone number unknown"));
    // A reply without the success a page needs: a result number other than 0 is a no with its
    // reason; anything else (no result, a text, 0 with fields missing) cannot be read.
    const std::tuple<const char *, K, const char *> notAccepted[] = {
        {R"({"result":1,"message":"Store closed"})", K::Refused, "Store closed"},
        {R"({"result":-1})", K::Refused, ""},
        {R"({"result":0,"message":"fields missing"})", K::Unreadable, ""},
        {R"({"result":"1","message":"as text"})", K::Unreadable, ""},
        {R"({"message":"no result"})", K::Unreadable, ""},
    };
    for (const auto &[object, kind, message] : notAccepted) {
        arrived.object = json(object);
        const PartnerReply judged = PartnerReply::notAccepted(arrived, "not accepted");
        EXPECT_EQ(judged.failureKind(), kind) << object;
        EXPECT_EQ(judged.partnerMessage, isolated(message)) << object;
    }
    PartnerReply saidWithNoKind;
    saidWithNoKind.failure = "said with no kind";
    EXPECT_EQ(saidWithNoKind.failureKind(), K::Unreadable);
}

// The partner's words are outside text: whatever they hold, they read as one line of characters
// that never turns our own text round.
TEST(PartnerFailures, ThePartnersWordsAreCleanedCutAndIsolated)
{
    const QChar rlo(0x202E), pdi(0x2069);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB1"); // a surrogate pair
    const struct
    {
        const char *name;
        QString raw, shown;
    } cases[] = {
        {"plain", "CODE EXPIRED", "CODE EXPIRED"},
        {"controls", "Store\a code\x1b[31m unknown\x7f\u0085", "Store code[31m unknown"},
        {"line breaks and tabs", "  Order\n\tclosed\r\n", "Order closed"},
        {"paragraph separator", QString("Order") + QChar(0x2029) + "closed", "Order closed"},
        // An override stays inside the isolate; an isolate mark of its own would end ours early.
        {"override", rlo + QString("edoc"), rlo + QString("edoc")},
        {"isolate marks", QString("a") + pdi + QChar(0x2066) + "b", "ab"},
        {"only controls", "\a\x1b\n", ""},
        {"cut", QString(400, 'x'), QString(299, 'x') + QChar(0x2026)},
        // The cut falls in the middle of a pair: the whole character goes.
        {"cut before a pair", QString(298, 'x') + emoji + "yy", QString(298, 'x') + QChar(0x2026)},
        {"cut after a pair", QString(297, 'x') + emoji + "yy", QString(297, 'x') + emoji + QChar(0x2026)},
        // A Thai letter before the pair does not move the cut into it.
        {"cut in a pair after thai", QString(297, 'a') + QChar(0x0E01) + emoji + "yy",
         QString(297, 'a') + QChar(0x0E01) + QChar(0x2026)},
        {"300 whole", QString(300, 'x'), QString(300, 'x')},
    };
    for (const auto &c : cases) {
        const QString shown = PartnerRequest::partnerText(c.raw);
        EXPECT_EQ(shown, isolated(c.shown)) << c.name;
        EXPECT_LE(shown.size(), PartnerRequest::kMaxMessageLength + 2) << c.name;
    }
    // Every way the partner's words reach the operator goes through it.
    EXPECT_EQ(PartnerRequest::partnerMessageOf(QJsonObject{{"MESSAGE", "Token\aexpired"}}), isolated("Tokenexpired"));
    EXPECT_EQ(PartnerRequest::judge(503, R"({"message":"Down\u202e now"})").partnerMessage,
              isolated(QString("Down") + rlo + " now"));
}

TEST(PartnerFailures, TheOperatorIsToldTheKindNeverTheMachinery)
{
    const auto reply = [](PartnerFailure kind, const QString &message = {}) {
        PartnerReply r;
        r.kind = kind;
        r.partnerMessage = PartnerRequest::partnerText(message);
        r.failure = "Connection refused by https://127.0.0.1:4431/app: Operation canceled";
        return r;
    };
    // Four kinds, four different accounts for each side; the technical reason stays in the log.
    for (const PartnerSide side : {PartnerSide::TradeInPartner, PartnerSide::GradingService}) {
        QSet<QString> said;
        for (const PartnerFailure kind : {PartnerFailure::Unreachable, PartnerFailure::TimedOut,
                                          PartnerFailure::ErrorStatus, PartnerFailure::Refused,
                                          PartnerFailure::Unreadable}) {
            const PartnerFailureTexts texts = PartnerRequest::failureTexts(reply(kind), side);
            said.insert(texts.message);
            for (const char *machinery : {"127.0.0.1", "Operation canceled", "https://", "Nothing was changed"})
                EXPECT_FALSE((texts.message + texts.informative).contains(machinery)) << machinery;
        }
        EXPECT_EQ(said.size(), 5);
    }
    // An error status says what happened, with the status, never that the partner said no.
    PartnerReply outage = reply(PartnerFailure::ErrorStatus, "Down for maintenance");
    outage.status = 503;
    const PartnerFailureTexts outageTexts = PartnerRequest::failureTexts(outage);
    EXPECT_EQ(outageTexts.message, CustomUtil::langStr("LOCALIZE_PARTNER_SERVICE_ERROR").arg(503));
    EXPECT_EQ(outageTexts.informative, CustomUtil::langStr("LOCALIZE_PARTNER_INFO_REASON").arg(isolated("Down for maintenance")));
    EXPECT_EQ(PartnerRequest::failureTexts(outage, PartnerSide::GradingService).message,
              CustomUtil::langStr("LOCALIZE_GRADING_SERVICE_ERROR").arg(503));
    outage.partnerMessage.clear();
    EXPECT_EQ(PartnerRequest::failureTexts(outage).informative, CustomUtil::langStr("LOCALIZE_PARTNER_INFO_SERVICE_ERROR"));
    // A refusal gives the partner's own words as they came (placeholders in them stay text).
    const QString words = "Store closed <b>today</b> %2";
    EXPECT_EQ(PartnerRequest::failureTexts(reply(PartnerFailure::Refused, words)).informative,
              CustomUtil::langStr("LOCALIZE_PARTNER_INFO_REASON").arg(isolated(words)));
    EXPECT_TRUE(PartnerRequest::failureTexts(reply(PartnerFailure::Refused, words)).informative.endsWith(isolated(words)));
    EXPECT_EQ(PartnerRequest::failureTexts(reply(PartnerFailure::Refused)).informative,
              CustomUtil::langStr("LOCALIZE_PARTNER_INFO_NO_REASON"));
    // A page may say more precisely what was refused.
    EXPECT_EQ(PartnerRequest::failureTexts(reply(PartnerFailure::Refused), PartnerSide::TradeInPartner,
                                           "LOCALIZE_PARTNER_PROFILE_REFUSED").message,
              CustomUtil::langStr("LOCALIZE_PARTNER_PROFILE_REFUSED"));
}
