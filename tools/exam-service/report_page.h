#pragma once
// The printable report page of the local exam service ("exams/print?token=..&imei=..&locale=.."):
// a printable HTML page, in the language of the exam's locale, with the machine of the exam as the
// program described it (its sign-in inventory and the battery facts it uploaded), the date and time
// the exam began, the run's exams in the run's order with the latest mark of each and a count per
// mark, then apart from them the exams the program did not examine on this Mac, and whether the
// exam has been ended.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exam_service.h"

namespace exam_service {

inline constexpr const char *kPathReportPage = "exams/print";

// What the report shows, gathered from the requests the service kept.
// One internal disk of the sign-in's inventory.
struct ReportDisk
{
    std::string model;
    std::string serial;
    std::string smart; // the S.M.A.R.T. state the program sent
};

// One exam of the report with its latest mark.
struct ReportRow
{
    long long code = 0;
    int mark = -1;
    bool operator==(const ReportRow &) const = default;
};

struct ReportData
{
    std::string token;
    std::string imei;
    std::string locale;
    std::string language;                       // the strings table of the locale: en, hans, hant, ko, vi
    std::map<std::string, std::string> machine; // facts of the sign-in with this serial number
    std::string marketName;                     // the service's name of the signed-in model
    std::vector<ReportDisk> disks;
    std::optional<std::chrono::system_clock::time_point> startedAt; // when the machine signed in
    std::optional<int> batteryHealthPercent;    // full-charge over design capacity, as uploaded
    std::optional<long long> batteryCycles;
    std::map<long long, int> results;           // exam code -> latest mark received with the token
    // The run's exams in the run's order (the order of the items of the program's full result
    // set), and apart the exams it recorded that this Mac does not have (the not-available items
    // that close that set). Before a full result set every result is a row of the run, by code.
    std::vector<ReportRow> runRows;
    std::vector<ReportRow> notExamined;
    bool examEnded = false;
};

ReportData gatherReport(const std::string &token, const std::string &imei, const std::string &locale,
                        const std::vector<ReceivedRequest> &history);
// The strings table of a locale code ("zh-TW" -> "hant", "zh-CN" -> "hans", "ko-KR" -> "ko",
// "vi-VN" -> "vi", anything else "en").
std::string reportLanguage(const std::string &locale);
// A text of the program's strings table `language`; the English text when that table lacks it;
// the key itself when neither has it.
std::string reportText(const std::string &language, const std::string &key);
// The name of an exam code in a language ("Keyboard", "键盘", ...); empty for a code the service
// does not know.
std::string examName(long long code, const std::string &language = "en");
// The page; every value from outside is HTML-escaped.
std::string renderReportPage(const ReportData &report);
std::string htmlEscape(const std::string &text);

} // namespace exam_service
