#pragma once
// The shared main of the tool stand-ins: record the call, find the active profile, apply an
// injected failure, print the recorded reply (in chunks when asked) and exit with its status.
#include "profile_commands.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace macos_tools {

struct ToolBehaviour
{
    // What the real tool does for an argument list the profile did not record (an unknown data
    // type, a bad option). argv[0] is the tool's name.
    std::function<Reply(const std::vector<std::string> &argv)> unrecorded;
    // Extra fields for the call's line in the tool log (TESSIV_TOOL_LOG), e.g. what osascript
    // was asked to display.
    std::function<nlohmann::json(const std::vector<std::string> &argv)> logDetails;
    // Changes a recorded reply by what the simulated Mac's control changed since the profile was
    // written (a display plugged in).
    std::function<void(const std::vector<std::string> &argv, Reply &reply)> live;
};

int runTool(const char *toolName, int argc, char **argv, const ToolBehaviour &behaviour);

// Writes text to fd; with chunk > 0 in pieces of that many bytes, pausing between them so that
// a reader sees separate reads. A piece may end inside a multibyte character.
bool writeChunked(int fd, const std::string &text, std::size_t chunk,
                  std::chrono::milliseconds pause);

} // namespace macos_tools
