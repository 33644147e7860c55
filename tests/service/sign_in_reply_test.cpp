// What a sign-in reply means, the refusal texts, and the local service's answers to a sign-in.
#include <climits>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/custom_util.h"
#include "service/api_error.h"
#include "service/sign_in_reply.h"
#include "sign_in.h"

namespace {

using Kind = SignInOutcome::Kind;

// evaluate's kinds: RESULT 0 with MACBOOK_INFO is Accepted, and RESULT 0 without it is
// NoModelInfo. Any other integer code is Refused and keeps that code. A RESULT that is missing,
// text, fractional or beyond int, or a reply that is not a map, is Refused with -100.
TEST(SignInReply, KindOfEachReply)
{
    const QVariantMap info{{"TOUCH_BAR", 1}};
    struct Case
    {
        const char *name;
        QVariant reply;
        Kind kind;
        int result;
    } cases[] = {
        {"accepted", QVariantMap{{"RESULT", 0}, {"MACBOOK_INFO", info}}, Kind::Accepted, 0},
        {"no model info", QVariantMap{{"RESULT", 0}}, Kind::NoModelInfo, 0},
        {"refused", QVariantMap{{"RESULT", -2}, {"MACBOOK_INFO", info}}, Kind::Refused, -2},
        {"missing RESULT", QVariantMap{{"MACBOOK_INFO", info}}, Kind::Refused, -100},
        {"text RESULT", QVariantMap{{"RESULT", "0"}, {"MACBOOK_INFO", info}}, Kind::Refused, -100},
        {"not a map", QVariant(), Kind::Refused, -100},
        {"RESULT 2^32", QVariantMap{{"RESULT", qlonglong(4294967296)}, {"MACBOOK_INFO", info}}, Kind::Refused, -100},
        {"RESULT 0.4", QVariantMap{{"RESULT", 0.4}, {"MACBOOK_INFO", info}}, Kind::Refused, -100},
    };
    for (const Case &c : cases) {
        // The model identifier is the same in every case, so only the reply decides the kind.
        const SignInOutcome out = SignInReply::evaluate(c.reply, "MacBookPro16,2");
        EXPECT_EQ(out.kind, c.kind) << c.name;
        EXPECT_EQ(out.result, c.result) << c.name;
    }
}

// RESULT as it arrives on the wire, read the way the request layer reads an answer: only an exact
// integer that fits is a code, and only the number 0 is a success.
TEST(ReplyResult, OnlyAnExactNumberIsACode)
{
    // code is std::nullopt where the reply carries no usable code.
    struct Case
    {
        const char *json;
        std::optional<int> code;
    } cases[] = {
        {R"({"RESULT":0})", 0},
        {R"({"RESULT":0.0})", 0},
        {R"({"RESULT":-0})", 0},
        {R"({"RESULT":-3})", -3},
        {R"({"RESULT":-2147483648})", INT_MIN},
        {R"({"RESULT":4294967296})", std::nullopt},
        {R"({"RESULT":2147483648})", std::nullopt},
        {R"({"RESULT":-2147483649})", std::nullopt},
        {R"({"RESULT":18446744073709551616})", std::nullopt},
        {R"({"RESULT":0.4})", std::nullopt},
        {R"({"RESULT":-0.4})", std::nullopt},
        {R"({"RESULT":1e-300})", std::nullopt},
        {R"({"RESULT":1e20})", std::nullopt},
        {R"({"RESULT":1e400})", std::nullopt},
        {R"({"RESULT":"0"})", std::nullopt},
        {R"({"RESULT":false})", std::nullopt},
        {R"({"RESULT":null})", std::nullopt},
        {R"({"RESULT":[0]})", std::nullopt},
        {R"({"OTHER":0})", std::nullopt},
    };
    for (const Case &c : cases) {
        // Each JSON text is turned into a QVariantMap the way a reply arrives. resultCode gives
        // the code, succeeded is true only for 0, and resultCodeOrFailure puts -100 where there is
        // no code.
        const QVariant reply = QJsonDocument::fromJson(c.json).object().toVariantMap();
        EXPECT_EQ(ApiError::resultCode(reply), c.code) << c.json;
        EXPECT_EQ(ApiError::succeeded(reply), c.code == 0) << c.json;
        EXPECT_EQ(ApiError::resultCodeOrFailure(reply), c.code.value_or(-100)) << c.json;
    }
    // A list holding a successful map is not a reply map itself, so it does not succeed.
    EXPECT_FALSE(ApiError::succeeded(QVariantList{QVariantMap{{"RESULT", 0}}}));
}

// A refused reply still yields its MACBOOK_INFO, EXAM_CONFIG and MARKET_NAME. Since the reply
// carried a configuration, the built-in one is not used.
TEST(SignInReply, FactsAreKeptEvenWhenRefused)
{
    const QVariantMap reply{{"RESULT", -2},
                            {"MACBOOK_INFO", QVariantMap{{"HDMI", 1}}},
                            {"EXAM_CONFIG", QVariantMap{{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", 20}}}}},
                            {"MARKET_NAME", "MacBook Pro (13-inch, 2020)"}};
    const SignInOutcome out = SignInReply::evaluate(reply, "MacBookPro16,2");
    EXPECT_EQ(out.macBookInfo->value("HDMI").toInt(), 1);
    EXPECT_FALSE(out.builtInConfigUsed);
    EXPECT_EQ(out.examConfig.value("1015").toMap().value("SPEED_DIFFERENT_TARGET").toInt(), 20);
    EXPECT_EQ(out.marketName.value_or(""), "MacBook Pro (13-inch, 2020)");
}

TEST(SignInReply, UnusableMarketNamesAreIgnored)
{
    // A market name equal to the model identifier passed in, empty text, a number, or no value at
    // all leaves marketName unset.
    for (const QVariant &name : {QVariant("MacBookPro16,2"), QVariant(""), QVariant(42), QVariant()}) {
        const SignInOutcome out = SignInReply::evaluate(QVariantMap{{"RESULT", 0}, {"MARKET_NAME", name}}, "MacBookPro16,2");
        EXPECT_FALSE(out.marketName.has_value()) << name.toString().toStdString();
    }
}

TEST(SignInReply, MissingConfigurationIsReplacedByTheBuiltInOne)
{
    // Without an EXAM_CONFIG, evaluate substitutes the built-in configuration of 12 sections, even
    // with an empty model identifier. Section 1040 is present but empty.
    const SignInOutcome out = SignInReply::evaluate(QVariantMap{{"RESULT", 0}}, {});
    EXPECT_TRUE(out.builtInConfigUsed);
    EXPECT_EQ(out.examConfig.size(), 12);
    EXPECT_EQ(out.examConfig.value("1005").toMap().value("VOLUME").toDouble(), 0.6);
    EXPECT_EQ(out.examConfig.value("1015").toMap().value("SPEED_DIFFERENT_TARGET").toInt(), 0);
    EXPECT_TRUE(out.examConfig.value("1040").toMap().isEmpty());
}

TEST(SignInReply, RefusalTextForAMissingSerialNumber)
{
    const QString minusOne = CustomUtil::localizedString("API_ERROR_-1");
    // Code -1 with an empty serial number gets the no-serial alert after a newline. With a serial
    // number, only the code's own text is returned. Code -2 never gets the alert.
    EXPECT_EQ(SignInReply::refusalText(-1, ""), minusOne + "\n" + CustomUtil::localizedString("Alert_No_Serial_Number"));
    EXPECT_EQ(SignInReply::refusalText(-1, "C02X1234JG5J"), minusOne);
    EXPECT_EQ(SignInReply::refusalText(-2, ""), CustomUtil::localizedString("API_ERROR_-2"));
}

// The local service checks the entrance code and answers according to PRODUCT_TYPE. The right code
// gives RESULT 0, the model's market name, MACBOOK_INFO and an EXAM_CONFIG, with a new EXAM_TOKEN
// on each call. A wrong code gives a negative RESULT and a MESSAGE.
TEST(ExamServiceSignIn, ChecksTheCodeAndAnswersPerModel)
{
    const nlohmann::json body = {{"ENTRANCE_CODE", "k1k1k1"}, {"DEVICE_INFO", {{"PRODUCT_TYPE", "Mac14,2"}}}};
    const nlohmann::json ok = exam_service::signInReply(body, "k1k1k1");
    EXPECT_EQ(ok.at("RESULT"), 0);
    EXPECT_EQ(ok.at("MARKET_NAME"), "MacBook Air (M2, 2022)");
    EXPECT_EQ(ok.at("MACBOOK_INFO").at("USB_TYPEC"), 2);
    EXPECT_TRUE(ok.at("EXAM_CONFIG").at("1015").contains("SPEED_DIFFERENT_TARGET"));
    EXPECT_NE(ok.at("EXAM_TOKEN"), exam_service::signInReply(body, "k1k1k1").at("EXAM_TOKEN"));

    const nlohmann::json wrong = exam_service::signInReply(body, "other1");
    EXPECT_LT(wrong.at("RESULT").get<int>(), 0);
    EXPECT_FALSE(wrong.at("MESSAGE").get<std::string>().empty());

    nlohmann::json unknown = body;
    unknown["DEVICE_INFO"]["PRODUCT_TYPE"] = "MacPro7,1";
    // An unknown model still succeeds but has no MACBOOK_INFO, which is the reply that evaluate
    // classes as NoModelInfo.
    const nlohmann::json none = exam_service::signInReply(unknown, "k1k1k1");
    EXPECT_EQ(none.at("RESULT"), 0);
    EXPECT_FALSE(none.contains("MACBOOK_INFO"));
}

TEST(ExamServiceSignIn, EntranceCodeFromTheSettingsText)
{
    // Only an exact entrance_code key under [service] counts. A commented-out line before the
    // section and a longer key name both give "".
    EXPECT_EQ(exam_service::entranceCodeFromSettingsText("[service]\nentrance_code=7k2w9d\n"), "7k2w9d");
    EXPECT_EQ(exam_service::entranceCodeFromSettingsText("; entrance_code=x\n[service]\nentrance_code_old=1\n"), "");
}

} // namespace
