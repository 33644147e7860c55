#include "report_page.h"

#include <sstream>

namespace exam_service {

namespace {

std::string text(const nlohmann::json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return std::string();
    return value.dump();
}

bool parseInteger(const nlohmann::json &value, long long &out)
{
    try {
        if (value.is_number_integer()) {
            out = value.get<long long>();
            return true;
        }
        if (value.is_string()) {
            size_t used = 0;
            const std::string s = value.get<std::string>();
            out = std::stoll(s, &used);
            return used == s.size();
        }
    } catch (...) {
    }
    return false;
}

const char *markWord(int mark)
{
    switch (mark) {
    case 1: return "Passed";
    case 0: return "Failed";
    case -1: return "Not tested";
    case -2: return "Not available";
    default: return "Unknown";
    }
}

const char *markClass(int mark)
{
    switch (mark) {
    case 1: return "pass";
    case 0: return "fail";
    case -2: return "na";
    default: return "untested";
    }
}

} // namespace

std::string htmlEscape(const std::string &in)
{
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

ReportData gatherReport(const std::string &token, const std::string &imei, const std::string &locale,
                        const std::vector<ReceivedRequest> &history)
{
    ReportData report{token, imei, locale, {}, {}, false};
    for (const ReceivedRequest &r : history) {
        if (!r.body.is_object())
            continue;
        if (r.path == kPathExamStart && text(r.body.value("IMEI", nlohmann::json())) == imei) {
            const nlohmann::json device = r.body.value("DEVICE_INFO", nlohmann::json::object());
            report.machine.clear();
            if (device.is_object())
                for (const char *key : {"PRODUCT_TYPE", "CPU_MODEL", "MEMORY_CAPACITY", "RESOLUTION", "CAPACITY",
                                        "SERIAL"})
                    if (device.contains(key))
                        report.machine[key] = text(device.at(key));
            continue;
        }
        if (token.empty() || text(r.body.value("EXAM_TOKEN", nlohmann::json())) != token)
            continue;
        if (r.path == kPathExamEnd) {
            report.examEnded = true;
        } else if (r.path == kPathExamUpdate) {
            const nlohmann::json items = r.body.value("EXAM_ITEMS", nlohmann::json::array());
            if (!items.is_array())
                continue;
            for (const nlohmann::json &item : items) {
                long long code = 0;
                long long mark = 0;
                if (item.is_object() && parseInteger(item.value("ITEM_ID", nlohmann::json()), code)
                    && parseInteger(item.value("RESULT", nlohmann::json()), mark))
                    report.results[code] = int(mark);
            }
        }
    }
    return report;
}

std::string renderReportPage(const ReportData &report)
{
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"" << htmlEscape(report.locale) << "\"><head><meta charset=\"utf-8\">"
         << "<title>Exam report " << htmlEscape(report.imei) << "</title><style>"
         << "body{font-family:sans-serif;margin:24px;color:#222}"
         << "h1{font-size:22px;margin:0 0 12px}table{border-collapse:collapse;width:100%;margin:12px 0}"
         << "td,th{border:1px solid #ccc;padding:6px 10px;text-align:left}th{background:#f2f2f2}"
         << ".pass{color:#2e8b3a;font-weight:bold}.fail{color:#d9534f;font-weight:bold}"
         << ".na{color:#45a5e0}.untested{color:#888}@media print{body{margin:0}}"
         << "</style></head><body>\n";
    html << "<h1>Exam report</h1>\n<table id=\"machine\"><tr><th>Serial number</th><td>" << htmlEscape(report.imei)
         << "</td></tr>";
    for (const auto &[key, value] : report.machine)
        html << "<tr><th>" << htmlEscape(key) << "</th><td>" << htmlEscape(value) << "</td></tr>";
    html << "<tr><th>Exam</th><td>" << (report.examEnded ? "Ended" : "Open") << "</td></tr></table>\n";
    html << "<table id=\"results\"><tr><th>Exam code</th><th>Result</th></tr>";
    for (const auto &[code, mark] : report.results)
        html << "<tr data-code=\"" << code << "\" data-result=\"" << mark << "\"><td>" << code
             << "</td><td class=\"" << markClass(mark) << "\">" << markWord(mark) << "</td></tr>";
    html << "</table>\n<p>" << report.results.size() << " results</p>\n</body></html>\n";
    return html.str();
}

} // namespace exam_service
