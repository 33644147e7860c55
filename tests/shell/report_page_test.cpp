// The local exam service's printable report: the machine as its sign-in described it, every result
// of the exam token by code and name, and only what belongs to that token and serial number.
#include "report_page.h"

#include "app/exam_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

exam_service::ReceivedRequest received(const char *path, nlohmann::json body)
{
    exam_service::ReceivedRequest r;
    r.method = "POST";
    r.path = path;
    r.body = std::move(body);
    return r;
}

nlohmann::json results(const char *token, std::vector<std::pair<const char *, const char *>> items)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto &[code, mark] : items)
        list.push_back({{"EXAM_TIME", "0"}, {"ITEM_ID", code}, {"REASON", ""}, {"RESULT", mark}});
    return {{"EXAM_ITEMS", list}, {"EXAM_TOKEN", token}, {"IMEI", "C02NOTEBOOK1"}};
}

// The result row of a code, from its opening tag to its end.
std::string resultRow(const std::string &page, long long code)
{
    const size_t at = page.find("<tr data-code=\"" + std::to_string(code) + "\"");
    return at == std::string::npos ? std::string() : page.substr(at, page.find("</tr>", at) - at);
}

TEST(ReportPage, ListsTheMachineAndEveryResultByCodeAndName)
{
    const nlohmann::json device{{"PRODUCT_TYPE", "MacBookPro18,3"},
                                {"CPU_MODEL", "Apple M1 Pro <8> Cores"},
                                {"RESOLUTION", "3024*1964*254"},
                                {"SERIAL", "C02NOTEBOOK1"}};
    const nlohmann::json disks = nlohmann::json::array(
        {{{"MODEL", "APPLE SSD AP0512R"}, {"SERIAL", "0ba01"}, {"IS_SMART", "Verified"}}});
    const std::vector<exam_service::ReceivedRequest> history{
        // Another machine's sign-in, then this machine's.
        received(exam_service::kPathExamStart, {{"IMEI", "C07DESKTOP1"}, {"DEVICE_INFO", {{"PRODUCT_TYPE", "iMac19,1"}}}}),
        received(exam_service::kPathExamStart, {{"IMEI", "C02NOTEBOOK1"}, {"DEVICE_INFO", device}, {"DISK_INFO", disks}}),
        received(exam_service::kPathExamUpdate, results("tok", {{"1001", "0"}})),
        received(exam_service::kPathExamUpdate, results("other", {{"1012", "1"}})),
        // The full set: the keyboard's later mark wins; a code the service does not know still shows.
        received(exam_service::kPathExamUpdate,
                 results("tok", {{"1001", "1"}, {"1014", "-2"}, {"1008", "-1"}, {"1099", "0"}})),
    };

    const exam_service::ReportData data = exam_service::gatherReport("tok", "C02NOTEBOOK1", "en", history);
    EXPECT_EQ(data.marketName, "MacBook Pro (14-inch, 2021)");
    EXPECT_EQ(data.results, (std::map<long long, int>{{1001, 1}, {1008, -1}, {1014, -2}, {1099, 0}}));
    EXPECT_FALSE(data.examEnded);
    const std::string page = exam_service::renderReportPage(data);

    for (const char *shown : {"MacBook Pro (14-inch, 2021)", "MacBookPro18,3", "C02NOTEBOOK1", "3024 x 1964 (254 ppi)",
                              "APPLE SSD AP0512R", "Verified", "Apple M1 Pro &lt;8&gt; Cores",
                              "4 exams: 1 passed, 1 failed, 1 not available, 1 not tested"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    EXPECT_EQ(page.find("iMac19,1"), std::string::npos) << "another machine's sign-in";
    EXPECT_EQ(page.find("<8>"), std::string::npos);

    const std::pair<long long, std::vector<const char *>> rows[] = {
        {1001, {"Keyboard", "Passed"}},
        {1008, {"USB Ports", "Not tested"}},
        {1014, {"Battery Health", "Not available"}},
        {1099, {"Unknown exam", "Failed"}},
    };
    for (const auto &[code, parts] : rows) {
        const std::string row = resultRow(page, code);
        ASSERT_FALSE(row.empty()) << code;
        for (const char *part : parts)
            EXPECT_NE(row.find(part), std::string::npos) << code << " " << part;
    }
    EXPECT_TRUE(resultRow(page, 1012).empty()) << "a result of another token";

    // Once the exam is ended the report says so.
    std::vector<exam_service::ReceivedRequest> ended = history;
    ended.push_back(received(exam_service::kPathExamEnd, {{"EXAM_TOKEN", "tok"}, {"IMEI", "C02NOTEBOOK1"}}));
    EXPECT_NE(exam_service::renderReportPage(exam_service::gatherReport("tok", "C02NOTEBOOK1", "en", ended))
                  .find("<td>Ended</td>"),
              std::string::npos);
}

// A Mac mini's run: its seven exams in the run's order, then apart the exams the program recorded
// as missing on this Mac (the exams of a factory run left out), counted apart from the run.
TEST(ReportPage, ListsTheRunInItsOrderAndTheMissingExamsApart)
{
    const std::vector<const char *> run{"1016", "1018", "1012", "1008", "1010", "1027", "1023"};
    const std::vector<const char *> missing{"1014", "1001", "1002", "1019", "1024", "1025", "1026", "1028",
                                            "1031", "1040", "1021", "1022", "1034", "1038", "1003", "1004",
                                            "1005", "1006", "1013", "1020", "1007", "1015", "1017"};
    std::vector<exam_service::ReceivedRequest> history;
    for (const char *code : missing) // recorded one by one as the run opens
        history.push_back(received(exam_service::kPathExamUpdate, results("tok", {{code, "-2"}})));
    history.push_back(received(exam_service::kPathExamUpdate, results("tok", {{"1018", "1"}, {"1016", "0"}})));
    // The full set as the program sends it: the run's exams in the run's order, then the rest by
    // code; the body holds the items, the token and the serial number and nothing else.
    std::vector<std::pair<const char *, const char *>> all;
    for (const char *code : run)
        all.push_back({code, std::string(code) == "1016" ? "0" : std::string(code) == "1023" ? "-1" : "1"});
    std::vector<const char *> rest = missing;
    std::sort(rest.begin(), rest.end(), [](const char *a, const char *b) { return std::string(a) < b; });
    for (const char *code : rest)
        all.push_back({code, "-2"});
    history.push_back(received(exam_service::kPathExamUpdate, results("tok", all)));
    // A result sent again after the full set does not change its order.
    history.push_back(received(exam_service::kPathExamUpdate, results("tok", {{"1012", "1"}})));

    const exam_service::ReportData data = exam_service::gatherReport("tok", "C02NOTEBOOK1", "en", history);
    std::vector<long long> runCodes;
    for (const exam_service::ReportRow &row : data.runRows)
        runCodes.push_back(row.code);
    EXPECT_EQ(runCodes, (std::vector<long long>{1016, 1018, 1012, 1008, 1010, 1027, 1023}));
    EXPECT_EQ(data.runRows.front().mark, 0);
    EXPECT_EQ(data.runRows.back().mark, -1);
    std::vector<long long> apart;
    for (const exam_service::ReportRow &row : data.notExamined)
        apart.push_back(row.code);
    EXPECT_EQ(apart, (std::vector<long long>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1013, 1014, 1015, 1017,
                                             1019, 1020, 1021, 1022, 1024, 1025, 1026, 1028, 1038}))
        << "the factory run's 1031, 1034 and 1040 are no exams of this Mac";

    const std::string page = exam_service::renderReportPage(data);
    EXPECT_NE(page.find("7 exams: 5 passed, 1 failed, 0 not available, 1 not tested"), std::string::npos);
    size_t last = 0;
    for (const char *name : {"Temperature", "Wi-Fi", "Bluetooth", "USB Ports", "HDMI", "Headphone Jack"}) {
        const size_t at = page.find("<td>" + std::string(name) + "</td>");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " out of the run's order";
        last = at;
    }
    const size_t apartAt = page.find("<h2>Not examined on this Mac</h2>");
    ASSERT_NE(apartAt, std::string::npos);
    EXPECT_GT(apartAt, page.find("id=\"results\""));
    const size_t diskRow = page.find("<tr data-code=\"1017\">");
    EXPECT_GT(diskRow, apartAt) << "Disk S.M.A.R.T. is no failed or unavailable exam of the run";
    EXPECT_EQ(page.find("Battery Discharge"), std::string::npos);
    EXPECT_EQ(resultRow(page, 1017).find("Not available"), std::string::npos);
}

// The date the exam began and the machine facts the program uploaded: memory and graphics from the
// sign-in, battery health and cycles from the battery's extras of the token.
TEST(ReportPage, ShowsTheDateAndTheUploadedMachineFacts)
{
    std::tm began{};
    began.tm_year = 2026 - 1900;
    began.tm_mon = 11;
    began.tm_mday = 14;
    began.tm_hour = 9;
    began.tm_min = 5;
    began.tm_isdst = -1;
    exam_service::ReceivedRequest signIn = received(
        exam_service::kPathExamStart,
        {{"IMEI", "C02NOTEBOOK1"},
         {"DEVICE_INFO", {{"PRODUCT_TYPE", "Mac14,2"}, {"MEMORY_CAPACITY", std::to_string(16LL << 20)}}},
         {"PC_DEVICES_INFO", {{"VIDEO_CARDS", {{{"MODEL", "Apple M2"}, {"VRAM", "8 GB"}}}}}}});
    signIn.receivedAt = std::chrono::system_clock::from_time_t(std::mktime(&began));
    const nlohmann::json extras{{"EXAM_TOKEN", "tok"},
                                {"IMEI", "C02NOTEBOOK1"},
                                {"EXAM_EXTRAS",
                                 {{{"EXTRA_ID", "31"}, {"RESULT", "312"}},
                                  {{"EXTRA_ID", "32"}, {"RESULT", "5000"}},
                                  {{"EXTRA_ID", "34"}, {"RESULT", "4350"}}}}};
    const std::vector<exam_service::ReceivedRequest> history{signIn,
                                                             received(exam_service::kPathExamUpdate, extras)};
    const exam_service::ReportData data = exam_service::gatherReport("tok", "C02NOTEBOOK1", "en", history);
    EXPECT_EQ(data.batteryHealthPercent, 87);
    EXPECT_EQ(data.batteryCycles, 312);
    const std::string page = exam_service::renderReportPage(data);
    for (const char *shown : {"<tr id=\"date\"><th>Date</th><td>2026-12-14 09:05</td></tr>", "<th>Memory</th><td>16 GB</td>",
                              "<th>Graphics</th><td>Apple M2</td>", "<th>Battery Health</th><td>87 %</td>",
                              "<th>Cycle Count</th><td>312</td>"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;

    // A design capacity of 0 gives no health; no sign-in, no date.
    const exam_service::ReportData none = exam_service::gatherReport(
        "tok", "C02NOTEBOOK1", "en",
        {received(exam_service::kPathExamUpdate,
                  {{"EXAM_TOKEN", "tok"}, {"EXAM_EXTRAS", {{{"EXTRA_ID", "32"}, {"RESULT", "0"}}, {{"EXTRA_ID", "34"}, {"RESULT", "10"}}}}})});
    EXPECT_FALSE(none.batteryHealthPercent);
    EXPECT_EQ(exam_service::renderReportPage(none).find("id=\"date\""), std::string::npos);
}

// The page speaks the exam's language, names and marks included.
TEST(ReportPage, SpeaksTheLanguageOfTheExamsLocale)
{
    struct Case
    {
        const char *locale;
        const char *title;
        const char *passed;
    };
    const Case cases[] = {
        {"en", "Exam report", "Passed"},          {"zh-CN", "检测报告", "通过"},
        {"zh-TW", "檢測報告", "通過"},             {"zh-Hant-HK", "檢測報告", "通過"},
        {"ko-KR", "검사 보고서", "통과"},          {"vi-VN", "Báo cáo kiểm tra", "Đạt"},
        {"de-DE", "Exam report", "Passed"},
    };
    const std::vector<exam_service::ReceivedRequest> history{
        received(exam_service::kPathExamUpdate, results("tok", {{"1001", "1"}}))};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string page =
            exam_service::renderReportPage(exam_service::gatherReport("tok", "C02NOTEBOOK1", c.locale, history));
        EXPECT_NE(page.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos);
        const std::string row = resultRow(page, 1001);
        EXPECT_NE(row.find(c.passed), std::string::npos) << row;
        // The exam's name from the same language's table.
        const bool english = std::string(c.title) == "Exam report";
        EXPECT_EQ(row.find("<td>Keyboard</td>") != std::string::npos, english) << row;
    }
}

TEST(ReportPage, NamesEveryExamOfTheProgramsCatalogue)
{
    for (const ExamItem *item : ExamItem::all())
        EXPECT_FALSE(exam_service::examName(item->identifier()).empty()) << item->identifier();
}

} // namespace
