// Stand-in for system_profiler: prints the recorded report for its exact argument list.
#include "tool_runner.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>

namespace {

constexpr const char *usageText =
    "Usage: system_profiler [-listDataTypes]\n"
    "       system_profiler [-xml | -json] [-timeout n] [-detailLevel n]\n"
    "       system_profiler [-xml | -json] [-timeout n] [dataType1 ... dataTypeN]\n"
    "\n"
    "  -detailLevel n    specifies the level of detail for the report\n"
    "                      mini = short report (contains no identifying or personal information)\n"
    "                      basic = basic hardware and network information\n"
    "                      full = all available information\n"
    "\n"
    "  -listDataTypes    lists all the available datatypes\n"
    "\n"
    "  -xml              generates xml output instead of plain text\n"
    "                    if redirected to a file with the extension \".spx\"\n"
    "                    the file can be opened in System Profiler.app\n"
    "\n"
    "  -json             generates json output instead of plain text\n"
    "\n"
    "  -timeout          specifies the maximum time to spend gathering information\n"
    "                    the default is 180 seconds, 0 means no timeout\n"
    "\n"
    "  Redirect stderr to /dev/null to suppress progress and error messages.\n"
    "\n"
    "Examples:\n"
    "\n"
    "  system_profiler\n"
    "     Generates a text report with the standard detail level.\n"
    "\n"
    "  system_profiler -detailLevel mini\n"
    "     Generates a short report without identifying/personal information.\n"
    "\n"
    "  system_profiler -listDataTypes\n"
    "     Shows a list of the available data types.\n"
    "\n"
    "  system_profiler SPSoftwareDataType SPNetworkDataType\n"
    "     Generates a text report containing only software and network data.\n"
    "\n"
    "  system_profiler -xml >MySystem.spx\n"
    "     Creates a XML file which can be opened by System Profiler.app\n"
    "\n";

// The real tool skips data types it does not know and reports the rest; with none left the
// report is empty (an empty object with -json). An option it does not know gets the usage text.
macos_tools::Reply unrecorded(const std::vector<std::string> &argv)
{
    macos_tools::Reply reply;
    bool json = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &word = argv[i];
        if (word == "-json") {
            json = true;
        } else if (word == "-xml" || word == "-listDataTypes" || word == "-nospawn") {
        } else if (word == "-timeout" || word == "-detailLevel") {
            if (i + 1 == argv.size()) {
                reply.err = usageText;
                reply.exitCode = 1;
                return reply;
            }
            ++i;
        } else if (!word.empty() && word[0] == '-') {
            reply.err = usageText;
            reply.exitCode = 1;
            return reply;
        }
    }
    if (json)
        reply.out = "{\n\n}\n";
    return reply;
}

// A JSON list from an environment variable, or nothing when it is unset or empty. A value that is
// not a JSON list stops the tool (std::invalid_argument: status 64 and a message naming it).
std::optional<nlohmann::json> listFromEnvironment(const char *name, const char *what)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array())
        throw std::invalid_argument(std::string(name) + " must be a JSON list of " + what);
    return list;
}

// The JSON display report follows what a person did to the simulated Mac's displays after its
// profile was written: the profile's displays disconnected since (their numbers, a JSON list in
// TESSIV_SIM_UNPLUGGED_DISPLAYS) leave every graphics processor's displays, and the displays
// plugged in (a JSON list of display entries in TESSIV_SIM_PLUGGED_DISPLAYS) join the first's.
void followDisplayChanges(const std::vector<std::string> &argv, macos_tools::Reply &reply)
{
    const std::optional<nlohmann::json> added = listFromEnvironment("TESSIV_SIM_PLUGGED_DISPLAYS", "display entries");
    const std::optional<nlohmann::json> removed =
        listFromEnvironment("TESSIV_SIM_UNPLUGGED_DISPLAYS", "display numbers");
    if ((!added && !removed) || reply.exitCode != 0)
        return;
    const bool json = std::find(argv.begin(), argv.end(), "-json") != argv.end();
    const bool displays = std::find(argv.begin(), argv.end(), "SPDisplaysDataType") != argv.end();
    if (!json || !displays)
        return;
    nlohmann::json report = nlohmann::json::parse(reply.out, nullptr, false);
    if (!report.is_object())
        return;
    nlohmann::json &gpus = report["SPDisplaysDataType"];
    if (!gpus.is_array() || gpus.empty() || !gpus[0].is_object())
        return;
    if (removed) {
        const auto gone = [&](const nlohmann::json &display) {
            const auto id = display.find("_spdisplays_displayID");
            return id != display.end() && std::find(removed->begin(), removed->end(), *id) != removed->end();
        };
        for (nlohmann::json &gpu : gpus) {
            if (!gpu.is_object() || !gpu.contains("spdisplays_ndrvs") || !gpu["spdisplays_ndrvs"].is_array())
                continue;
            nlohmann::json kept = nlohmann::json::array();
            for (const nlohmann::json &display : gpu["spdisplays_ndrvs"])
                if (!gone(display))
                    kept.push_back(display);
            gpu["spdisplays_ndrvs"] = kept;
        }
    }
    if (added) {
        nlohmann::json &list = gpus[0]["spdisplays_ndrvs"];
        if (!list.is_array())
            list = nlohmann::json::array();
        for (const nlohmann::json &entry : *added)
            list.push_back(entry);
    }
    reply.out = report.dump(2) + "\n";
}

} // namespace

int main(int argc, char **argv)
{
    return macos_tools::runTool("system_profiler", argc, argv, {unrecorded, {}, followDisplayChanges});
}
