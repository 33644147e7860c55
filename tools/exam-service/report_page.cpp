/*
 * Builds the HTML report of one exam run from the service's stored requests. gatherReport walks
 * the history in order: the latest exam start whose IMEI matches describes the machine, update
 * requests carrying the exam token supply marks and battery facts, and an end request marks the
 * exam ended; the marks are then sorted into run rows and a not-examined list. renderReportPage
 * turns that ReportData into a page, taking every label from reportText, which looks keys up in
 * per-language strings tables loaded once and cached, falling back to English and then to the key
 * itself.
 */
#include "report_page.h"

#include "sign_in.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace exam_service {

namespace {

std::string text(const nlohmann::json &value)
{
    // Strings come as they are, null as empty, anything else as its JSON text: the number 5
    // becomes "5", true becomes "true".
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
        // A string counts only when stoll uses all of it: "12" gives 12, "12a" fails, and an empty
        // or out-of-range string throws and is caught as a failure.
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

const char *markKey(int mark)
{
    // Marks: 1 passed, 0 failed, -1 not tested, -2 not available; any other value reads as
    // unknown.
    switch (mark) {
    case 1: return "LOCALIZE_REPORT_PASSED";
    case 0: return "LOCALIZE_REPORT_FAILED";
    case -1: return "LOCALIZE_REPORT_NOT_TESTED";
    case -2: return "LOCALIZE_REPORT_NOT_AVAILABLE";
    default: return "LOCALIZE_REPORT_UNKNOWN";
    }
}

const char *markClass(int mark)
{
    // Any mark but 1, 0 and -2 is styled as untested.
    switch (mark) {
    case 1: return "pass";
    case 0: return "fail";
    case -2: return "na";
    default: return "untested";
    }
}

// The machine facts of the sign-in inventory that the report shows, with their labels, in order.
constexpr std::pair<const char *, const char *> kMachineFacts[] = {
    {"PRODUCT_TYPE", "LOCALIZE_COMMON_SYSTEM_MODEL_ID"}, {"CPU_MODEL", "LOCALIZE_COMMON_CPU_MODEL"},
    {"MEMORY", "LOCALIZE_COMMON_RAM_CAPACITY"},          {"GPU", "LOCALIZE_COMMON_GPU_MODEL"},
    {"RESOLUTION", "LOCALIZE_REPORT_RESOLUTION"},        {"CAPACITY", "LOCALIZE_COMMON_DISK_CAPACITY"},
    {"MANUFACTURER", "LOCALIZE_COMMON_MANUFACTURER"},
};

// The exams only a factory run holds: never listed as missing from an ordinary one.
bool isFactoryExam(long long code)
{
    return code == 1030 || code == 1031 || code == 1034 || code == 1040;
}

// "2880*1800*220" -> "2880 x 1800 (220 ppi)"; anything else as it came.
std::string resolutionText(const std::string &value)
{
    const size_t first = value.find('*');
    const size_t second = first == std::string::npos ? first : value.find('*', first + 1);
    // Fewer than two '*' leaves the value unchanged. In "2880*1800*220" first is 4 and second is
    // 9, giving the parts 2880, 1800 and 220.
    if (second == std::string::npos)
        return value;
    return value.substr(0, first) + " x " + value.substr(first + 1, second - first - 1) + " ("
        + value.substr(second + 1) + " ppi)";
}

// MEMORY_CAPACITY is the memory in KiB (GiB shifted by 20): "16 GB".
std::string memoryText(const nlohmann::json &value)
{
    long long kib = 0;
    if (!parseInteger(value, kib) || kib <= 0)
        return {};
    // Whole GiB, rounded down: 16777216 KiB >> 20 is 16; zero, negative or unparsable values give
    // empty, so the MEMORY fact is kept.
    return std::to_string(kib >> 20) + " GB";
}

// The graphics models of PC_DEVICES_INFO's VIDEO_CARDS, joined.
std::string graphicsText(const nlohmann::json &pcDevices)
{
    if (!pcDevices.is_object())
        return {};
    // value() returns a VIDEO_CARDS that is not an array as it is, hence the is_array check; cards
    // without a MODEL are skipped and the rest joined as "A, B".
    const nlohmann::json cards = pcDevices.value("VIDEO_CARDS", nlohmann::json::array());
    std::string joined;
    if (cards.is_array())
        for (const nlohmann::json &card : cards) {
            const std::string model = card.is_object() ? text(card.value("MODEL", nlohmann::json())) : std::string();
            if (model.empty())
                continue;
            joined += (joined.empty() ? "" : ", ") + model;
        }
    return joined;
}

std::string dateText(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // Local time of the machine the service runs on, to the minute.
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

// The body of one line of a strings table, '"KEY" = "TEXT";', unescaped.
bool readQuoted(const std::string &line, size_t &at, std::string &out)
{
    // Searches from `at` and leaves `at` just past the closing quote, so the next call finds the
    // value; \n becomes a newline and any other escape keeps only the character after the
    // backslash. False when no closing quote follows.
    at = line.find('"', at);
    if (at == std::string::npos)
        return false;
    out.clear();
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\' && at + 1 < line.size()) {
            const char next = line[++at];
            out += next == 'n' ? '\n' : next;
        } else {
            out += c;
        }
    }
    return false;
}

std::map<std::string, std::string> loadTable(const std::string &language)
{
    std::map<std::string, std::string> table;
#ifdef TESSIV_STRINGS_DIR
    // The tables are found only when the build defines TESSIV_STRINGS_DIR; otherwise, or when the
    // file is missing, the table is empty and reportText falls back to the key.
    std::ifstream in(std::string(TESSIV_STRINGS_DIR) + "/" + language + ".strings");
    std::string line;
    while (std::getline(in, line)) {
        // Only lines starting with a quote are entries; comments and blank lines are skipped, and
        // an entry needs an '=' after its key.
        if (line.empty() || line[0] != '"')
            continue;
        size_t at = 0;
        std::string key;
        std::string value;
        if (readQuoted(line, at, key) && line.find('=', at) != std::string::npos && readQuoted(line, at, value))
            table[key] = value;
    }
#else
    (void)language;
#endif
    return table;
}

const std::map<std::string, std::string> &table(const std::string &language)
{
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, std::string>> tables;
    // The mutex guards the shared cache across concurrent calls; each language is read once, an
    // empty result included, and the returned reference stays valid because std::map never moves
    // its elements on insert.
    std::lock_guard lock(mutex);
    auto found = tables.find(language);
    if (found == tables.end())
        found = tables.emplace(language, loadTable(language)).first;
    return found->second;
}

} // namespace

std::string reportLanguage(const std::string &locale)
{
    std::string lower = locale;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto startsWith = [&lower](const char *prefix) { return lower.rfind(prefix, 0) == 0; };
    // Examples: "zh-Hant-TW" and "zh_HK" give "hant", "zh-CN" gives "hans", "ko-KR" gives "ko",
    // and anything else, the empty locale included, gives "en".
    if (startsWith("zh"))
        return lower.find("tw") != std::string::npos || lower.find("hk") != std::string::npos
                || lower.find("hant") != std::string::npos
            ? "hant"
            : "hans";
    if (startsWith("ko"))
        return "ko";
    if (startsWith("vi"))
        return "vi";
    return "en";
}

std::string reportText(const std::string &language, const std::string &key)
{
    // The chosen language first, then English; the key itself when neither table has it.
    for (const std::string &name : {language, std::string("en")}) {
        const auto &texts = table(name);
        const auto found = texts.find(key);
        if (found != texts.end())
            return found->second;
    }
    return key;
}

std::string examName(long long code, const std::string &language)
{
    static const std::map<long long, const char *> keys = {
        {1001, "KEYBOARD"},       {1002, "TOUCH_PAD"},        {1003, "CAMERA"},
        {1004, "MICROPHONE"},     {1005, "LEFT_SPEAKER"},     {1006, "RIGHT_SPEAKER"},
        {1007, "HEADPHONE"},      {1008, "USB"},              {1009, "THUNDERBOLT"},
        {1010, "HDMI"},           {1011, "SDCARD"},           {1012, "BLUETOOTH"},
        {1013, "DISPLAY"},        {1014, "BATTERY_HEALTH"},   {1015, "FAN"},
        {1016, "TEMPERATURE"},    {1017, "DISK_SMART"},       {1018, "WIFI"},
        {1019, "FORCE_TOUCH"},    {1020, "LIGHT_SENSOR"},     {1021, "TOUCH_ID"},
        {1022, "KEYBOARD_LED"},   {1023, "SYSTEM_INFO"},      {1024, "FIVE_FINGER_TOUCH"},
        {1025, "LEFT_CLICK"},     {1026, "RIGHT_CLICK"},      {1027, "HEADPHONE_JACK"},
        {1028, "CHARGE_PORT"},    {1029, "TOUCH_SCREEN"},     {1030, "MUSIC_PLAY"},
        {1031, "BATTERY_DISCHARGE"}, {1032, "GPS"},           {1033, "SIRI"},
        {1034, "BATTERY_MANUAL"}, {1038, "TOUCH_BAR"},        {1040, "BATTERY_CHARGE"},
    };
    const auto it = keys.find(code);
    if (it == keys.end())
        return {};
    const std::string key = std::string("LOCALIZE_EXAM_NAME_") + it->second;
    const std::string name = reportText(language, key);
    // reportText returns the key unchanged when no table has it, which this comparison detects.
    if (name != key)
        return name;
    return code == 1029 ? "Touch Screen" : std::string(); // the program shows this one by no name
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
    report.language = reportLanguage(locale);
    // runOrder takes the order of the latest full result set; ordered tells whether one was seen.
    std::vector<long long> runOrder;
    bool ordered = false;
    for (const ReceivedRequest &r : history) {
        if (!r.body.is_object())
            continue;
        // A sign-in is matched by IMEI alone, whatever token it carries, and is never read for
        // results.
        if (r.path == kPathExamStart && text(r.body.value("IMEI", nlohmann::json())) == imei) {
            // The latest sign-in of the machine describes it.
            const nlohmann::json device = r.body.value("DEVICE_INFO", nlohmann::json::object());
            // Cleared so that a later sign-in replaces the machine description instead of adding
            // to it; results are kept.
            report.machine.clear();
            report.marketName.clear();
            report.disks.clear();
            report.startedAt = r.receivedAt;
            if (device.is_object()) {
                for (const auto &[key, label] : kMachineFacts)
                    if (device.contains(key) && !text(device.at(key)).empty())
                        report.machine[key] = text(device.at(key));
                // A usable MEMORY_CAPACITY takes the place of the raw MEMORY fact, as the graphics
                // models from PC_DEVICES_INFO take that of GPU below.
                if (const std::string memory = memoryText(device.value("MEMORY_CAPACITY", nlohmann::json())); !memory.empty())
                    report.machine["MEMORY"] = memory;
                // The market name is shown only when findModel returns a model for the
                // PRODUCT_TYPE.
                if (const auto model = findModel(text(device.value("PRODUCT_TYPE", nlohmann::json()))))
                    report.marketName = model->marketName;
            }
            if (const std::string gpu = graphicsText(r.body.value("PC_DEVICES_INFO", nlohmann::json())); !gpu.empty())
                report.machine["GPU"] = gpu;
            const nlohmann::json disks = r.body.value("DISK_INFO", nlohmann::json::array());
            if (disks.is_array())
                for (const nlohmann::json &disk : disks)
                    if (disk.is_object())
                        report.disks.push_back({text(disk.value("MODEL", nlohmann::json())),
                                                text(disk.value("SERIAL", nlohmann::json())),
                                                text(disk.value("IS_SMART", nlohmann::json()))});
            continue;
        }
        // With an empty token no update or end request counts, so the report holds machine facts
        // only.
        if (token.empty() || text(r.body.value("EXAM_TOKEN", nlohmann::json())) != token)
            continue;
        if (r.path == kPathExamEnd) {
            report.examEnded = true;
        } else if (r.path == kPathExamUpdate) {
            // The battery facts: full-charge capacity (34) over design capacity (32), cycles (31).
            const nlohmann::json extras = r.body.value("EXAM_EXTRAS", nlohmann::json::array());
            if (extras.is_array()) {
                std::map<long long, long long> values;
                for (const nlohmann::json &extra : extras) {
                    long long id = 0;
                    long long value = 0;
                    if (extra.is_object() && parseInteger(extra.value("EXTRA_ID", nlohmann::json()), id)
                        && parseInteger(extra.value("RESULT", nlohmann::json()), value))
                        values[id] = value;
                }
                // Example: 34 = 4530 and 32 = 5000 give (453000 + 2500) / 5000 = 91, the ratio
                // rounded to the nearest percent; a zero design capacity leaves the health unset.
                if (values.count(31) && values[31] >= 0)
                    report.batteryCycles = values[31];
                if (values.count(32) && values.count(34) && values[32] > 0 && values[34] >= 0)
                    report.batteryHealthPercent = int((values[34] * 100 + values[32] / 2) / values[32]);
            }
            const nlohmann::json items = r.body.value("EXAM_ITEMS", nlohmann::json::array());
            // An update without an items array still counts for its battery facts.
            if (!items.is_array())
                continue;
            std::vector<long long> sent;
            for (const nlohmann::json &item : items) {
                long long code = 0;
                long long mark = 0;
                if (item.is_object() && parseInteger(item.value("ITEM_ID", nlohmann::json()), code)
                    && parseInteger(item.value("RESULT", nlohmann::json()), mark)
                    && mark >= std::numeric_limits<int>::min() && mark <= std::numeric_limits<int>::max()) {
                    // A later mark for the same code overwrites the earlier one; `sent` keeps each
                    // code once, in first-seen order. Marks outside the int range are skipped.
                    report.results[code] = int(mark);
                    if (std::find(sent.begin(), sent.end(), code) == sent.end())
                        sent.push_back(code);
                }
            }
            // The full result set names every exam the service holds a result for; its items come
            // in the run's order. A single result is no such set.
            const bool full = sent.size() != 1
                && std::all_of(report.results.begin(), report.results.end(), [&sent](const auto &entry) {
                       return std::find(sent.begin(), sent.end(), entry.first) != sent.end();
                   });
            if (full) {
                runOrder = sent;
                ordered = true;
            }
        }
    }

    const auto markOf = [&report](long long code) {
        const auto found = report.results.find(code);
        return found == report.results.end() ? -1 : found->second;
    };
    // Without a full set the rows follow the codes in ascending order and no exam is listed as not
    // examined.
    if (!ordered) {
        for (const auto &[code, mark] : report.results)
            report.runRows.push_back({code, mark});
        return report;
    }
    // Results that came after the full set follow it, by code.
    for (const auto &[code, mark] : report.results)
        if (std::find(runOrder.begin(), runOrder.end(), code) == runOrder.end())
            runOrder.push_back(code);
    // The program sends the run's exams first and then those it recorded outside the run: the
    // not-available marks that close the list, after the last other mark, are the exams it
    // recorded as missing on this Mac (the exams of a factory run among them are left out).
    size_t runEnd = runOrder.size();
    // Example: order 1001 (1), 1002 (-2), 1003 (0), 1013 (-2), 1030 (-2) gives runEnd 3: the first
    // three are run rows, 1013 is not examined and 1030, a factory exam, is dropped. A -2 before
    // the last other mark stays a run row; all -2 leaves no run rows.
    while (runEnd > 0 && markOf(runOrder[runEnd - 1]) == -2)
        --runEnd;
    for (size_t i = 0; i < runOrder.size(); ++i) {
        const long long code = runOrder[i];
        if (i < runEnd)
            report.runRows.push_back({code, markOf(code)});
        else if (!isFactoryExam(code))
            report.notExamined.push_back({code, -2});
    }
    return report;
}

std::string renderReportPage(const ReportData &report)
{
    const auto tr = [&report](const char *key) { return htmlEscape(reportText(report.language, key)); };
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"" << htmlEscape(report.locale) << "\"><head><meta charset=\"utf-8\">"
         << "<title>" << tr("LOCALIZE_REPORT_TITLE") << " " << htmlEscape(report.imei) << "</title><style>"
         << "body{font-family:sans-serif;margin:24px;color:#222}"
         << "h1{font-size:22px;margin:0 0 12px}h2{font-size:17px;margin:20px 0 6px}"
         << "table{border-collapse:collapse;width:100%;margin:6px 0 12px}"
         << "td,th{border:1px solid #ccc;padding:6px 10px;text-align:left}th{background:#f2f2f2}"
         << "#machine th{width:30%}#not-examined td{color:#888}"
         << ".pass{color:#2e8b3a;font-weight:bold}.fail{color:#d9534f;font-weight:bold}"
         << ".na{color:#45a5e0}.untested{color:#888}@media print{body{margin:0}}"
         << "</style></head><body>\n";

    html << "<h1>" << tr("LOCALIZE_REPORT_TITLE") << "</h1>\n<h2>" << tr("LOCALIZE_REPORT_MACHINE")
         << "</h2>\n<table id=\"machine\">";
    // Takes `label` already escaped, as tr returns it, and escapes `value` here; `id` is a fixed
    // literal.
    const auto row = [&html](const std::string &label, const std::string &value, const char *id = nullptr) {
        html << "<tr";
        if (id)
            html << " id=\"" << id << "\"";
        html << "><th>" << label << "</th><td>" << htmlEscape(value) << "</td></tr>";
    };
    // The date appears only after a matching sign-in, which sets startedAt.
    if (report.startedAt)
        row(tr("LOCALIZE_REPORT_DATE"), dateText(*report.startedAt), "date");
    if (!report.marketName.empty())
        row(tr("LOCALIZE_COMMON_MODEL_NAME"), report.marketName);
    row(tr("LOCALIZE_COMMON_SERIAL_NUMBER"), report.imei);
    for (const auto &[key, label] : kMachineFacts) {
        const auto fact = report.machine.find(key);
        if (fact != report.machine.end())
            row(tr(label), key == std::string("RESOLUTION") ? resolutionText(fact->second) : fact->second);
    }
    for (size_t i = 0; i < report.disks.size(); ++i) {
        const ReportDisk &disk = report.disks[i];
        std::string value = disk.model;
        if (!disk.serial.empty())
            value += ", " + reportText(report.language, "LOCALIZE_COMMON_SERIAL_NUMBER") + " " + disk.serial;
        if (!disk.smart.empty())
            value += ", S.M.A.R.T. " + disk.smart;
        // One disk is labelled plainly; several are numbered from 1.
        row(report.disks.size() == 1 ? tr("LOCALIZE_REPORT_DISK") : tr("LOCALIZE_REPORT_DISK") + " " + std::to_string(i + 1),
            value);
    }
    // Both battery rows appear whenever the value was set, a cycle count of 0 included.
    if (report.batteryHealthPercent)
        row(tr("LOCALIZE_COMMON_BATTERY_HEALTH"), std::to_string(*report.batteryHealthPercent) + " %", "battery-health");
    if (report.batteryCycles)
        row(tr("LOCALIZE_COMMON_BATTERY_CYCLE_COUNT"), std::to_string(*report.batteryCycles));
    row(tr("LOCALIZE_REPORT_EXAM"), reportText(report.language, report.examEnded ? "LOCALIZE_REPORT_EXAM_ENDED"
                                                                                 : "LOCALIZE_REPORT_EXAM_OPEN"));
    html << "</table>\n";

    // Counts per mark; a mark never seen counts 0 through the map's default value.
    std::map<int, int> counts;
    for (const ReportRow &r : report.runRows)
        ++counts[r.mark];
    std::string summary = reportText(report.language, "LOCALIZE_REPORT_SUMMARY");
    const std::pair<const char *, int> numbers[] = {{"%1", int(report.runRows.size())}, {"%2", counts[1]},
                                                    {"%3", counts[0]}, {"%4", counts[-2]}, {"%5", counts[-1]}};
    for (const auto &[placeholder, number] : numbers)
        if (const size_t at = summary.find(placeholder); at != std::string::npos)
            summary.replace(at, 2, std::to_string(number));
    html << "<h2>" << tr("LOCALIZE_REPORT_RUN") << "</h2>\n<p id=\"summary\">" << htmlEscape(summary) << "</p>\n";
    html << "<table id=\"results\"><tr><th>" << tr("LOCALIZE_REPORT_COLUMN_EXAM") << "</th><th>"
         << tr("LOCALIZE_REPORT_COLUMN_RESULT") << "</th></tr>";
    const auto name = [&report, &tr](long long code) {
        const std::string known = examName(code, report.language);
        // Codes without a name show the translated unknown-exam text.
        return known.empty() ? tr("LOCALIZE_REPORT_UNKNOWN_EXAM") : htmlEscape(known);
    };
    for (const ReportRow &r : report.runRows)
        html << "<tr data-code=\"" << r.code << "\" data-result=\"" << r.mark << "\"><td>" << name(r.code)
             << "</td><td class=\"" << markClass(r.mark) << "\">" << tr(markKey(r.mark)) << "</td></tr>";
    html << "</table>\n";
    // The section appears only when gatherReport found trailing not-available marks outside the
    // factory exams.
    if (!report.notExamined.empty()) {
        html << "<h2>" << tr("LOCALIZE_REPORT_NOT_EXAMINED") << "</h2>\n<table id=\"not-examined\">";
        for (const ReportRow &r : report.notExamined)
            html << "<tr data-code=\"" << r.code << "\"><td>" << name(r.code) << "</td></tr>";
        html << "</table>\n";
    }
    html << "</body></html>\n";
    return html.str();
}

} // namespace exam_service
