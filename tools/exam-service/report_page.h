#pragma once
// The printable report page of the local exam service ("exams/print?token=..&imei=..&locale=.."):
// an HTML page with the machine of the exam and every result the service received for its token,
// the latest mark of each exam, and whether the exam has been ended.
#include <map>
#include <string>
#include <vector>

#include "exam_service.h"

namespace exam_service {

inline constexpr const char *kPathReportPage = "exams/print";

// What the report shows, gathered from the requests the service kept.
struct ReportData
{
    std::string token;
    std::string imei;
    std::string locale;
    std::map<std::string, std::string> machine; // facts of the sign-in with this serial number
    std::map<long long, int> results;           // exam code -> latest mark received with the token
    bool examEnded = false;
};

ReportData gatherReport(const std::string &token, const std::string &imei, const std::string &locale,
                        const std::vector<ReceivedRequest> &history);
// The page; every value from outside is HTML-escaped.
std::string renderReportPage(const ReportData &report);
std::string htmlEscape(const std::string &text);

} // namespace exam_service
