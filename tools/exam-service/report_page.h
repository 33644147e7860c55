#pragma once
// The printable report page of the local exam service ("exams/print?token=..&imei=..&locale=.."):
// a printable HTML page with the machine of the exam (as its sign-in described it) and every
// result the service received for its token, by exam code and name, the latest mark of each exam,
// a count per mark, and whether the exam has been ended.
#include <map>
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

struct ReportData
{
    std::string token;
    std::string imei;
    std::string locale;
    std::map<std::string, std::string> machine; // facts of the sign-in with this serial number
    std::string marketName;                     // the service's name of the signed-in model
    std::vector<ReportDisk> disks;
    std::map<long long, int> results;           // exam code -> latest mark received with the token
    bool examEnded = false;
};

ReportData gatherReport(const std::string &token, const std::string &imei, const std::string &locale,
                        const std::vector<ReceivedRequest> &history);
// The service's name of an exam code ("Keyboard", "Battery Health", ...); empty for a code it
// does not know.
std::string examName(long long code);
// The page; every value from outside is HTML-escaped.
std::string renderReportPage(const ReportData &report);
std::string htmlEscape(const std::string &text);

} // namespace exam_service
