#include "report_page.h"

#include "sign_in.h"

#include <limits>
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

// The machine facts of the sign-in inventory that the report shows, with their labels, in order.
constexpr std::pair<const char *, const char *> kMachineFacts[] = {
    {"PRODUCT_TYPE", "Model identifier"}, {"CPU_MODEL", "Processor"},
    {"RESOLUTION", "Display resolution"}, {"CAPACITY", "Storage capacity"},
    {"MANUFACTURER", "Manufacturer"},
};

// "2880*1800*220" -> "2880 x 1800 (220 ppi)"; anything else as it came.
std::string resolutionText(const std::string &value)
{
    const size_t first = value.find('*');
    const size_t second = first == std::string::npos ? first : value.find('*', first + 1);
    if (second == std::string::npos)
        return value;
    return value.substr(0, first) + " x " + value.substr(first + 1, second - first - 1) + " ("
        + value.substr(second + 1) + " ppi)";
}

} // namespace

std::string examName(long long code)
{
    static const std::map<long long, const char *> names = {
        {1001, "Keyboard"},          {1002, "Trackpad"},           {1003, "Camera"},
        {1004, "Microphone"},        {1005, "Left Speaker"},       {1006, "Right Speaker"},
        {1007, "Headphones"},        {1008, "USB Ports"},          {1009, "Thunderbolt"},
        {1010, "HDMI"},              {1011, "SD Card"},            {1012, "Bluetooth"},
        {1013, "Display"},           {1014, "Battery Health"},     {1015, "Fan"},
        {1016, "Temperature"},       {1017, "Disk S.M.A.R.T."},    {1018, "Wi-Fi"},
        {1019, "Force Touch"},       {1020, "Ambient Light Sensor"}, {1021, "Touch ID"},
        {1022, "Keyboard Backlight"}, {1023, "System Information"}, {1024, "Five-Finger Touch"},
        {1025, "Left Click"},        {1026, "Right Click"},        {1027, "Headphone Jack"},
        {1028, "Charge Port"},       {1029, "Touch Screen"},       {1030, "Music Playback"},
        {1031, "Battery Discharge"}, {1032, "Location"},           {1033, "Siri"},
        {1034, "Battery Check"},     {1038, "Touch Bar"},          {1040, "Battery Charging"},
    };
    const auto it = names.find(code);
    return it == names.end() ? std::string() : it->second;
}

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
    ReportData report;
    report.token = token;
    report.imei = imei;
    report.locale = locale;
    for (const ReceivedRequest &r : history) {
        if (!r.body.is_object())
            continue;
        if (r.path == kPathExamStart && text(r.body.value("IMEI", nlohmann::json())) == imei) {
            // The latest sign-in of the machine describes it.
            const nlohmann::json device = r.body.value("DEVICE_INFO", nlohmann::json::object());
            report.machine.clear();
            report.marketName.clear();
            report.disks.clear();
            if (device.is_object()) {
                for (const auto &[key, label] : kMachineFacts)
                    if (device.contains(key) && !text(device.at(key)).empty())
                        report.machine[key] = text(device.at(key));
                if (const auto model = findModel(text(device.value("PRODUCT_TYPE", nlohmann::json()))))
                    report.marketName = model->marketName;
            }
            const nlohmann::json disks = r.body.value("DISK_INFO", nlohmann::json::array());
            if (disks.is_array())
                for (const nlohmann::json &disk : disks)
                    if (disk.is_object())
                        report.disks.push_back({text(disk.value("MODEL", nlohmann::json())),
                                                text(disk.value("SERIAL", nlohmann::json())),
                                                text(disk.value("IS_SMART", nlohmann::json()))});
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
                    && parseInteger(item.value("RESULT", nlohmann::json()), mark)
                    && mark >= std::numeric_limits<int>::min() && mark <= std::numeric_limits<int>::max())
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
         << "h1{font-size:22px;margin:0 0 12px}h2{font-size:17px;margin:20px 0 6px}"
         << "table{border-collapse:collapse;width:100%;margin:6px 0 12px}"
         << "td,th{border:1px solid #ccc;padding:6px 10px;text-align:left}th{background:#f2f2f2}"
         << "#machine th{width:30%}td.code{width:12%;font-variant-numeric:tabular-nums}"
         << ".pass{color:#2e8b3a;font-weight:bold}.fail{color:#d9534f;font-weight:bold}"
         << ".na{color:#45a5e0}.untested{color:#888}@media print{body{margin:0}}"
         << "</style></head><body>\n";

    html << "<h1>Exam report</h1>\n<h2>Machine</h2>\n<table id=\"machine\">";
    const auto row = [&html](const char *label, const std::string &value) {
        html << "<tr><th>" << label << "</th><td>" << htmlEscape(value) << "</td></tr>";
    };
    if (!report.marketName.empty())
        row("Model", report.marketName);
    row("Serial number", report.imei);
    for (const auto &[key, label] : kMachineFacts) {
        const auto fact = report.machine.find(key);
        if (fact != report.machine.end())
            row(label, key == std::string("RESOLUTION") ? resolutionText(fact->second) : fact->second);
    }
    for (size_t i = 0; i < report.disks.size(); ++i) {
        const ReportDisk &disk = report.disks[i];
        std::string value = disk.model;
        if (!disk.serial.empty())
            value += ", serial number " + disk.serial;
        if (!disk.smart.empty())
            value += ", S.M.A.R.T. " + disk.smart;
        row(report.disks.size() == 1 ? "Disk" : ("Disk " + std::to_string(i + 1)).c_str(), value);
    }
    row("Exam", report.examEnded ? "Ended" : "Open");
    html << "</table>\n";

    std::map<int, int> counts;
    for (const auto &[code, mark] : report.results)
        ++counts[mark];
    html << "<h2>Results</h2>\n<p id=\"summary\">" << report.results.size() << " exams: " << counts[1]
         << " passed, " << counts[0] << " failed, " << counts[-2] << " not available, " << counts[-1]
         << " not tested</p>\n";
    html << "<table id=\"results\"><tr><th>Code</th><th>Exam</th><th>Result</th></tr>";
    for (const auto &[code, mark] : report.results) {
        const std::string name = examName(code);
        html << "<tr data-code=\"" << code << "\" data-result=\"" << mark << "\"><td class=\"code\">" << code
             << "</td><td>" << (name.empty() ? "Unknown exam" : htmlEscape(name)) << "</td><td class=\""
             << markClass(mark) << "\">" << markWord(mark) << "</td></tr>";
    }
    html << "</table>\n</body></html>\n";
    return html.str();
}

} // namespace exam_service
