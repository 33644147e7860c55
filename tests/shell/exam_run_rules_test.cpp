/*
 * Tests the rule functions in ExamRunRules, each called directly with plain values and no window.
 * They cover the result upload body and its item order, the mapping from locale ids to report
 * language codes, and percent-encoding of the report URL. They also cover how side-list row keys
 * map to kinds, marks, button statuses and host pages, the swipe threshold, progress percentages,
 * and which exam keys a model cannot run. The expected values here are the contract for the shell
 * code that calls these functions.
 */
#include "shell/exam_run_rules.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace ExamRunRules;

TEST(ExamRunRules, FullUploadKeepsOnlyResultMarksWithTheirCodes)
{
    // Marks -2, -1, 0 and 1 are sent, while the -3 mark on 1015 and the non-numeric key are
    // dropped.
    const QVariantMap examResult{{"1001", 1}, {"1002", 0}, {"1013", -2}, {"1008", -1},
                                 {"1015", -3}, {"notACode", 1}};
    const QVariantMap body = fullResultBody(examResult, "tok", "C02XYZ");
    EXPECT_EQ(body.value("EXAM_TOKEN").toString(), "tok");
    EXPECT_EQ(body.value("IMEI").toString(), "C02XYZ");
    QMap<qint64, int> sent;
    for (const QVariant &v : body.value("EXAM_ITEMS").toList()) {
        const QVariantMap item = v.toMap();
        // Every item carries EXAM_TIME 0 and an empty REASON, whatever its mark.
        EXPECT_EQ(item.value("EXAM_TIME").toInt(), 0);
        EXPECT_EQ(item.value("REASON").toString(), "");
        sent.insert(item.value("ITEM_ID").toLongLong(), item.value("RESULT").toInt());
    }
    EXPECT_EQ(sent, (QMap<qint64, int>{{1001, 1}, {1002, 0}, {1013, -2}, {1008, -1}}));

    EXPECT_TRUE(fullResultBody({}, "t", "s").value("EXAM_ITEMS").toList().isEmpty());

    // With the run's order the items come in it, the rest after them by code; the body holds
    // exactly the items, the token and the serial number.
    const QVariantMap ordered = fullResultBody(examResult, "tok", "C02XYZ", {1013, 1099, 1001});
    EXPECT_EQ(ordered.keys(), (QStringList{"EXAM_ITEMS", "EXAM_TOKEN", "IMEI"}));
    QList<qint64> order;
    for (const QVariant &v : ordered.value("EXAM_ITEMS").toList())
        order.append(v.toMap().value("ITEM_ID").toLongLong());
    // Traced with order {1013, 1099, 1001}: 1013 comes first, 1099 is skipped because it has no
    // result, 1001 follows, and then the leftovers 1002 and 1008 come in ascending code order.
    EXPECT_EQ(order, (QList<qint64>{1013, 1001, 1002, 1008}));
}

TEST(ExamRunRules, LocaleCodes)
{
    // Only the listed locales keep a hyphenated code; en_US, fr_FR, zh_HK and the empty id all
    // fall back to "en".
    const std::pair<const char *, const char *> cases[] = {
        {"zh_TW", "zh-TW"}, {"zh_CN", "zh-CN"}, {"ko_KR", "ko-KR"}, {"vi_VN", "vi-VN"},
        {"zh-Hant_HK", "zh-Hant-HK"}, {"en_US", "en"}, {"fr_FR", "en"}, {"zh_HK", "en"}, {"", "en"}};
    for (const auto &[id, code] : cases)
        EXPECT_EQ(localeCode(id), code) << id;
}

TEST(ExamRunRules, ReportUrlEncodesEveryValue)
{
    // The token holds a space, '&', '=', '+' and '#', and the serial holds '/' and '?'; left
    // unencoded, any of these would split the query or cut it into a fragment.
    const QUrl url = reportUrl("https://portal.example:8443/base", "a b&c=d+e#f", "C02/1?", "zh-TW");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.path(), "/base/exams/print");
    const QString text = url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith("https://portal.example:8443/base/exams/print?token=")) << text.toStdString();
    EXPECT_FALSE(text.contains('#'));
    // A server splitting the query on '&' and '=' gets the values back unchanged.
    const QUrlQuery query(QUrl(text).query(QUrl::FullyEncoded));
    // Exactly three query items prove that no '&' or '=' inside a value created an extra item.
    ASSERT_EQ(query.queryItems(QUrl::FullyEncoded).size(), 3);
    EXPECT_EQ(QUrl::fromPercentEncoding(query.queryItemValue("token", QUrl::FullyEncoded).toLatin1()),
              "a b&c=d+e#f");
    EXPECT_EQ(QUrl::fromPercentEncoding(query.queryItemValue("imei", QUrl::FullyEncoded).toLatin1()),
              "C02/1?");
}

TEST(ExamRunRules, SideRowsAndMarks)
{
    EXPECT_EQ(sideRowKind("separator"), SideRowKind::separator);
    EXPECT_EQ(sideRowKind("ResultPage"), SideRowKind::page);
    EXPECT_EQ(sideRowKind("ExteriorAndAccessory"), SideRowKind::page);
    EXPECT_EQ(sideRowKind("ContactPage"), SideRowKind::hiddenPage);
    EXPECT_EQ(sideRowKind("Keyboard"), SideRowKind::exam);
    // The comparison is exact, so the height must be the float 0.1f widened to double, bit for
    // bit.
    EXPECT_EQ(sideRowHeight(SideRowKind::hiddenPage), 0.10000000149011612);
    EXPECT_EQ(sideListRowCount(9), 5);
    EXPECT_EQ(sideListRowCount(2), 0);

    EXPECT_EQ(markImageName(-3), "");
    EXPECT_EQ(markImageName(-2), "NotAvailableIcon");
    const QStringList keys{"Keyboard", "separator", "Display", "separator", "ResultPage"};
    // Separator rows start at -3 and every other row starts at -1, including ResultPage.
    EXPECT_EQ(autoRunStartMarks(keys), (QList<int>{-1, -3, -1, -3, -1}));

    // Mark -2 gives status 4, -1 gives 0, 0 gives 3 and 1 gives 2; -3 and the unknown mark 7 both
    // give 0.
    for (auto [mark, status] : {std::pair{-2, 4}, {-1, 0}, {0, 3}, {1, 2}, {-3, 0}, {7, 0}})
        EXPECT_EQ(startButtonStatusForMark(mark), status) << mark;
    EXPECT_EQ(startButtonStatusForWord("NotAvailable"), statusNotAvailable);
    EXPECT_EQ(startButtonTitleKey(statusNotAvailable), "Not_Available");
    EXPECT_EQ(startButtonStatusForWord("Done"), -1);
}

TEST(ExamRunRules, SwipeNeedsMoreThanFiveHundred)
{
    // The distance must exceed 500 in size, and the step has the opposite sign: -500.5 moves
    // forward one, 500.5 moves back one.
    EXPECT_EQ(swipeStep(-500.0), 0);
    EXPECT_EQ(swipeStep(500.0), 0);
    EXPECT_EQ(swipeStep(-500.5), 1);
    EXPECT_EQ(swipeStep(500.5), -1);
}

TEST(ExamRunRules, ProgressCountsResultsAndNeverDividesByZero)
{
    QList<int> marks(20, -1);
    marks[0] = 1; marks[3] = 0; marks[5] = -2; marks[7] = 1; marks[9] = 0;
    marks.append({-3, -3});
    // Five of the first twenty marks are results (1, 0, -2, 1, 0), so 5/20 gives 25%; the -2
    // counts as a result, and the two appended -3 marks do not.
    EXPECT_DOUBLE_EQ(progressPercent(marks, 20), 25.0);
    EXPECT_EQ(progressText(25.0), "25.00 %");
    EXPECT_EQ(progressText(progressPercent({-1, -3}, 1)), "0.00 %");
    // A count of zero gives 0.00 % instead of dividing by zero.
    EXPECT_EQ(progressText(progressPercent({1, 1}, 0)), "0.00 %");
}

TEST(ExamRunRules, HostKeepsTheRunsPagesInReverseOrderAndEvaluationLast)
{
    const QStringList table{"Keyboard", "HDMI", "TouchPad", "MicrophoneAndSpeaker", "Display"};
    const QStringList run{"Keyboard", "separator", "TouchPad", "separator", "Display", "separator",
                          "ResultPage", "separator", "ContactPage", "separator", "WarrantyPage"};
    // ResultPage comes first, then the other pages and the exams in reverse run order, then
    // EvaluateWebView. HDMI and MicrophoneAndSpeaker are in the table but not in the run, so they
    // are left out.
    EXPECT_EQ(hostPageIdentifiers(table, run),
              (QStringList{"ResultPage", "WarrantyPage", "ContactPage", "Display", "TouchPad",
                           "Keyboard", "EvaluateWebView"}));

    const QStringList audio{"LeftSpeaker", "separator", "ResultPage"};
    // The LeftSpeaker row is hosted by the MicrophoneAndSpeaker page.
    EXPECT_EQ(hostPageIdentifiers(table, audio),
              (QStringList{"ResultPage", "MicrophoneAndSpeaker", "EvaluateWebView"}));
    EXPECT_EQ(pageIdentifierForRowKey("RightSpeaker"), "MicrophoneAndSpeaker");
    EXPECT_EQ(pageIdentifierForRowKey("Display"), "Display");
}

TEST(ExamRunRules, NotAvailableByModel)
{
    EXPECT_TRUE(notAvailableKeys(true, false, "MacBook Pro").isEmpty());
    EXPECT_EQ(notAvailableKeys(false, false, "Mac mini").size(), 14);
    const QStringList desktop = notAvailableKeys(false, true, "Mac Pro");
    ASSERT_EQ(desktop.size(), 21);
    EXPECT_EQ(desktop.first(), "BatteryHealth");
    EXPECT_EQ(desktop.at(14), "Camera");
    EXPECT_EQ(desktop.last(), "Headphone");
    // The two names containing "M4" add Fan and DiskSMART after whatever the flags alone give.
    EXPECT_EQ(notAvailableKeys(false, true, "Mac mini (M4, 2024)").mid(21),
              (QStringList{"Fan", "DiskSMART"}));
    EXPECT_EQ(notAvailableKeys(true, false, "MacBook Pro (M4)"), (QStringList{"Fan", "DiskSMART"}));
}
