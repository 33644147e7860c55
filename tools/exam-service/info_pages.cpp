#include "info_pages.h"

#include "report_page.h"

#include <iostream>
#include <sstream>

namespace exam_service {

namespace {

std::string field(const nlohmann::json &body, const char *key)
{
    // A missing or non-string field reads as empty, so a numeric CRASH_LOG counts as a crash
    // report.
    if (!body.is_object() || !body.contains(key) || !body.at(key).is_string())
        return std::string();
    return body.at(key).get<std::string>();
}

std::string queryValue(const std::multimap<std::string, std::string> &query, const std::string &key)
{
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

std::string page(const std::string &title, const std::string &content)
{
    std::ostringstream html;
    // Only the title is escaped here; callers escape every outside value inside `content`
    // themselves.
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << htmlEscape(title)
         << "</title></head>\n<body>\n<h1>" << htmlEscape(title) << "</h1>\n"
         << content << "</body></html>\n";
    return html.str();
}

// "warranty/us/en/" -> "us/en"; empty when the path is not a coverage page.
std::string warrantyRegion(const std::string &path)
{
    const std::string prefix = kPathWarrantyPrefix;
    if (path.rfind(prefix, 0) != 0)
        return std::string();
    std::string rest = path.substr(prefix.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const size_t slash = rest.find('/');
    // Exactly two non-empty segments are needed: "warranty/us/" and "warranty//en" give empty, and
    // so does "warranty/us/en/x".
    if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()
        || rest.find('/', slash + 1) != std::string::npos)
        return std::string();
    return rest;
}

} // namespace

nlohmann::json crashOrFeedbackReply(const ReceivedRequest &request)
{
    // Anything but exactly "Feedback", a missing CRASH_LOG included, is taken as a crash report
    // and accepted with RESULT 0.
    if (field(request.body, "CRASH_LOG") != "Feedback") {
        // Shown where the service runs as well: the report holds the program's recent log lines,
        // which its own console line of the crash does not.
        std::cerr << "exam service: crash report received:\n" << field(request.body, "CRASH_LOG") << std::endl;
        return {{"RESULT", 0}};
    }
    // An empty message is refused before the program is checked, so its MESSAGE is the one sent
    // when both are wrong.
    if (field(request.body, "CRASH_MSG").empty())
        return {{"RESULT", 1}, {"MESSAGE", "feedback without a message"}};
    if (field(request.body, "OS") != "OSX" || field(request.body, "TYPE") != "QMV")
        return {{"RESULT", 1}, {"MESSAGE", "feedback from an unknown program"}};
    return {{"RESULT", 0}};
}

Handler crashOrFeedbackHandler()
{
    return [](const ReceivedRequest &request) { return crashOrFeedbackReply(request); };
}

std::optional<std::string> renderInfoPage(const std::string &path,
                                          const std::multimap<std::string, std::string> &query)
{
    // Matches "help" as well as "help/".
    if (path == kPathHelp || path + "/" == kPathHelp)
        return page("Tessiv Help",
                    "<p>Start the run with AutoRun, or choose an exam in the list. Each exam counts "
                    "down; press Pass or Fail, or let the count run out.</p>\n"
                    "<p>The result page uploads the results and shows the report; Open ends the "
                    "exam.</p>\n");
    const std::string region = warrantyRegion(path);
    if (region.empty())
        return std::nullopt;
    const std::string serial = queryValue(query, "sn");
    std::ostringstream content;
    content << "<p id=\"region\">" << htmlEscape(region) << "</p>\n";
    // Without an sn parameter the page asks for a serial instead of showing coverage.
    if (serial.empty())
        content << "<p id=\"coverage\">Enter a serial number.</p>\n";
    else
        content << "<p id=\"serial\">" << htmlEscape(serial) << "</p>\n"
                << "<p id=\"coverage\">Limited warranty: active</p>\n";
    return page("Check Coverage", content.str());
}

} // namespace exam_service
