// The plain rules of the pages around a run: the warranty and help addresses, the feedback text
// and body and the local service's answer to it, the slider's knob and the link markup.
#include "info_pages.h"
#include "shell/custom_slider.h"
#include "shell/feedback_request.h"
#include "shell/hyperlink.h"
#include "shell/page_addresses.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace {

TEST(PageAddresses, WarrantyLocalePathPerLocale)
{
    const struct
    {
        const char *locale;
        const char *path;
    } cases[] = {
        {"zh_TW", "tw/zh/"},      {"zh-Hant_TW", "tw/zh/"}, {"zh_CN", "cn/zh/"},  {"zh-Hans_TW", "cn/zh/"},
        {"ko_KR", "kr/ko/"},      {"ko-Kore_KR", "kr/ko/"}, {"en_GB", "us/en/"},  {"fr_FR", "us/en/"},
        {"zh_HK", "us/en/"},      {"zh-Hant_HK", "us/en/"}, {"", "us/en/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageAddresses::warrantyLocalePath(QString::fromLatin1(c.locale)), QString::fromLatin1(c.path))
            << c.locale;
}

TEST(PageAddresses, WarrantyUrlEncodesTheSerialAndBaseComesFromTheEnvironment)
{
    EXPECT_EQ(PageAddresses::warrantyUrl("https://cover.test/", "zh_TW", "C02XK0ABJG5J").toString(QUrl::FullyEncoded),
              "https://cover.test/tw/zh/?sn=C02XK0ABJG5J");
    // A serial with query characters cannot add or end parameters.
    const QUrl odd = PageAddresses::warrantyUrl("https://cover.test/", "en_US", "C0&x=1 #+");
    EXPECT_EQ(odd.toString(QUrl::FullyEncoded), "https://cover.test/us/en/?sn=C0%26x%3D1%20%23%2B");
    EXPECT_TRUE(odd.fragment().isEmpty());

    const QByteArray saved = qgetenv("TESSIV_WARRANTY_BASE");
    const auto restore = qScopeGuard([&] { qputenv("TESSIV_WARRANTY_BASE", saved); });
    qunsetenv("TESSIV_WARRANTY_BASE");
    EXPECT_EQ(PageAddresses::warrantyBase(), PageAddresses::kWarrantyBase);
    qputenv("TESSIV_WARRANTY_BASE", "https://127.0.0.1:4443/warranty");
    EXPECT_EQ(PageAddresses::warrantyBase(), "https://127.0.0.1:4443/warranty/");
}

TEST(FeedbackRequest, TextStandsInForEmptyFieldsAndBodyCarriesTheCrashKeys)
{
    EXPECT_EQ(FeedbackRequest::composedText("", ""),
              "Feedback Email: EMAIL NOT PROVIDED!\nFeedback Content: FEEDBACK CONTENT NOT PROVIDED!");
    EXPECT_EQ(FeedbackRequest::composedText("op@shop.test", "Fan %1 noisy"),
              "Feedback Email: op@shop.test\nFeedback Content: Fan %1 noisy");
    EXPECT_EQ(FeedbackRequest::body("text", "1.2.0", "C02X", ""),
              (QVariantMap{{"CRASH_LOG", "Feedback"}, {"CRASH_MSG", "text"}, {"OS", "OSX"}, {"TYPE", "QMV"},
                           {"VERSION", "1.2.0"}, {"IMEI", "C02X"}, {"SERIAL", "C02X"}, {"TOKEN", ""}}));
}

// A paste cut at the message's room ends between two whole characters, whatever stands at the
// room's edge: a surrogate pair, a letter's marks, a Thai letter before an emoji, a Devanagari
// letter and its vowel sign, an emoji joined by ZWJ, a flag.
TEST(FeedbackRequest, APasteIsCutBetweenWholeCharacters)
{
    struct Case
    {
        const char *name;
        QString tail;      // after 8 letters `a`
        qsizetype kept;    // of the tail, cut at a room of 10 units
    };
    const Case cases[] = {
        {"surrogate pair", QString::fromUtf8("x\U0001F600"), 1},
        {"letter and its marks", QString::fromUtf8("xe\u0301\u0323"), 1},
        {"Thai letter, then emoji", QString::fromUtf8("\u0E01\U0001F600"), 1},
        {"Devanagari letter and its vowel sign", QString::fromUtf8("x\u0915\u093F"), 1},
        {"family joined by ZWJ", QString::fromUtf8("\U0001F468\u200D\U0001F469"), 0},
        {"flag", QString::fromUtf8("\U0001F1FB\U0001F1F3"), 0},
        {"all of it fits", QString::fromUtf8("xy"), 2},
    };
    for (const Case &c : cases) {
        const QString text = QString(8, QLatin1Char('a')) + c.tail;
        EXPECT_EQ(FeedbackRequest::cutToRoom(text, 10), text.left(8 + c.kept)) << c.name;
    }
    EXPECT_EQ(FeedbackRequest::cutToRoom(QStringLiteral("abc"), 0), QString());
}

TEST(LocalService, AcceptsCrashReportsAndOnlyCompleteFeedback)
{
    using exam_service::crashOrFeedbackReply;
    const auto request = [](nlohmann::json body) {
        exam_service::ReceivedRequest r;
        r.body = std::move(body);
        return r;
    };
    const nlohmann::json feedback{{"CRASH_LOG", "Feedback"}, {"CRASH_MSG", "m"}, {"OS", "OSX"}, {"TYPE", "QMV"}};
    EXPECT_EQ(crashOrFeedbackReply(request(feedback))["RESULT"], 0);
    EXPECT_EQ(crashOrFeedbackReply(request({{"CRASH_LOG", "line 1\nline 2"}}))["RESULT"], 0);
    for (const char *missing : {"CRASH_MSG", "OS", "TYPE"}) {
        nlohmann::json partial = feedback;
        partial.erase(missing);
        EXPECT_EQ(crashOrFeedbackReply(request(partial))["RESULT"], 1) << missing;
    }
}

TEST(LocalService, InfoPagesEscapeWhatTheyShow)
{
    const auto page = exam_service::renderInfoPage("warranty/us/en/", {{"sn", "<b>C02</b>"}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("&lt;b&gt;C02&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page->find("<b>C02"), std::string::npos);
    EXPECT_TRUE(exam_service::renderInfoPage("help/", {}));
    EXPECT_FALSE(exam_service::renderInfoPage("warranty/", {}));
    EXPECT_FALSE(exam_service::renderInfoPage("api/app/exam/update", {}));
}

TEST(CustomSlider, KnobTravelsTheWidthLessItsSize)
{
    const QRect bounds(0, 10, 220, 40);
    EXPECT_EQ(CustomSlider::knobRect(bounds, 0, 0, 100), QRect(0, 20, 20, 20));
    EXPECT_EQ(CustomSlider::knobRect(bounds, 100, 0, 100), QRect(200, 20, 20, 20));
    EXPECT_EQ(CustomSlider::knobRect(bounds, 25, 0, 100).x(), 50);
    EXPECT_EQ(CustomSlider::knobRect(QRect(0, 0, 221, 21), 1, 0, 2).topLeft(), QPoint(101, 1)); // 100.5, 0.5 rounded
    // No range: the knob stays at the start instead of dividing by zero.
    EXPECT_EQ(CustomSlider::knobRect(bounds, 5, 5, 5).x(), 0);

    CustomSlider slider;
    slider.resize(120, 30);
    slider.setRange(-10, 10);
    slider.setValue(10);
    EXPECT_EQ(slider.knobRect(), QRect(100, 5, 20, 20));
}

TEST(Hyperlink, LinksTheWholeTextUnderlinedInItsColour)
{
    const QString html = Hyperlink::hyperlinkFromString("News & <notes>", QUrl("https://x.test/a?b=1&c=\"2\""),
                                                        QColor(10, 20, 30));
    EXPECT_EQ(html, "<a href=\"https://x.test/a?b=1&amp;c=%222%22\" style=\"color:#0a141e; "
                    "text-decoration:underline\">News &amp; &lt;notes&gt;</a>");
}

} // namespace
