// Stand-in for ioreg: prints the recorded registry listing for its exact argument list.
#include "tool_runner.h"

namespace {

constexpr const char *usageText =
    "usage: ioreg [-abfilrtx] [-c class] [-d depth] [-k key] [-n name] [-p plane] [-w width]\n"
    "where options are:\n"
    "\t-a archive output\n"
    "\t-b show object name in bold\n"
    "\t-c list properties of objects with the given class\n"
    "\t-d limit tree to the given depth\n"
    "\t-f enable smart formatting\n"
    "\t-i show object inheritance\n"
    "\t-k list properties of objects with the given key\n"
    "\t-l list properties of all objects\n"
    "\t-n list properties of objects with the given name\n"
    "\t-p traverse registry over the given plane (IOService is default)\n"
    "\t-r show subtrees rooted by the given criteria\n"
    "\t-t show location of each subtree\n"
    "\t-w clip output to the given line width (0 is unlimited)\n"
    "\t-x show data and numbers as hexadecimal\n";

// Options are read as getopt reads them: flags may be grouped ("-lw0"), and an option that takes
// a value takes the rest of its word or the next word. A query the profile does not record
// matches nothing on this machine, which prints nothing.
macos_tools::Reply unrecorded(const std::vector<std::string> &argv)
{
    const std::string flags = "abfilrtxy";
    const std::string withValue = "cdknpw";
    macos_tools::Reply reply;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &word = argv[i];
        if (word.size() < 2 || word[0] != '-') {
            reply.err = usageText;
            reply.exitCode = 1;
            return reply;
        }
        for (std::size_t k = 1; k < word.size(); ++k) {
            const char option = word[k];
            if (withValue.find(option) != std::string::npos) {
                if (k + 1 == word.size() && ++i == argv.size()) {
                    reply.err = std::string("ioreg: option requires an argument -- ") + option
                                + "\n" + usageText;
                    reply.exitCode = 1;
                    return reply;
                }
                break;
            }
            if (flags.find(option) == std::string::npos) {
                reply.err = std::string("ioreg: illegal option -- ") + option + "\n" + usageText;
                reply.exitCode = 1;
                return reply;
            }
        }
    }
    return reply;
}

} // namespace

int main(int argc, char **argv)
{
    return macos_tools::runTool("ioreg", argc, argv, {unrecorded, {}, {}});
}
