// Stand-in for system_profiler: prints the recorded report for its exact argument list.
#include "tool_runner.h"

#include <algorithm>
#include <cstdlib>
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

// The displays plugged into the simulated Mac after its profile was written (a JSON list of
// display entries in TESSIV_SIM_PLUGGED_DISPLAYS) join the first graphics processor's displays of
// the JSON display report.
// A value that is not a JSON list stops the tool (std::invalid_argument: status 64 and a message).
void addPluggedDisplays(const std::vector<std::string> &argv, macos_tools::Reply &reply)
{
    const char *plugged = std::getenv("TESSIV_SIM_PLUGGED_DISPLAYS");
    if (plugged == nullptr || *plugged == '\0')
        return;
    const nlohmann::json added = nlohmann::json::parse(plugged, nullptr, false);
    if (!added.is_array())
        throw std::invalid_argument("TESSIV_SIM_PLUGGED_DISPLAYS must be a JSON list of display entries");
    if (reply.exitCode != 0)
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
    nlohmann::json &list = gpus[0]["spdisplays_ndrvs"];
    if (!list.is_array())
        list = nlohmann::json::array();
    for (const nlohmann::json &entry : added)
        list.push_back(entry);
    reply.out = report.dump(2) + "\n";
}

} // namespace

int main(int argc, char **argv)
{
    return macos_tools::runTool("system_profiler", argc, argv, {unrecorded, {}, addPluggedDisplays});
}
