// The local exam service's printable report: the machine as its sign-in described it, every result
// of the exam token by code and name, and only what belongs to that token and serial number.
#include "report_page.h"

#include "app/exam_item.h"

#include <gtest/gtest.h>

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
        EXPECT_NE(row.find(">" + std::to_string(code) + "<"), std::string::npos) << code;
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

TEST(ReportPage, NamesEveryExamOfTheProgramsCatalogue)
{
    for (const ExamItem *item : ExamItem::all())
        EXPECT_FALSE(exam_service::examName(item->identifier()).empty()) << item->identifier();
}

} // namespace
