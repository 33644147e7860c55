#pragma once
// Runs one of the tool stand-ins as a child process and collects what it wrote, read by read.
#include <map>
#include <string>
#include <vector>

namespace macos_tools_test {

struct ToolRun
{
    std::string out;
    std::string err;
    int exitCode = -1;
    std::vector<std::string> outReads; // stdout as the reader received it, one entry per read()
};

// Folder that holds the built stand-ins.
std::string toolsDir();

// Runs tool (a name in toolsDir()) with args; env entries are added to (or, with an empty value,
// removed from) the test's own environment. TESSIV_MACHINE and the tool variables are removed
// unless given, so the developer's shell cannot change a test.
ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::map<std::string, std::string> &env = {});

} // namespace macos_tools_test
