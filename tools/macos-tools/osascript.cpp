// Stand-in for osascript: shows nothing and prints nothing; it records in the tool log
// (TESSIV_TOOL_LOG) what it was asked to display, so tests and the run script can see it.
#include "tool_runner.h"

#include <optional>

namespace {

// Appended after the error line when an option is unknown or lacks its argument.
constexpr const char *usageText =
    "usage: osascript [-l language] [-e script] [-i] [-s {ehso}] [programfile] [argument ...]\n";

// Reads an AppleScript string literal starting at text[at] == '"'; backslash escapes \" and \\.
std::optional<std::string> readQuoted(const std::string &text, std::size_t &at)
{
    // On success at ends just past the closing quote; a missing opening quote or an unterminated
    // literal gives nothing. Besides \" and \\, the escapes \n, \t and \r become control
    // characters and any other escaped character stands for itself.
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::string value;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\' && at + 1 < text.size()) {
            const char next = text[++at];
            value += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else if (c == '"') {
            ++at;
            return value;
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

void skipBlanks(const std::string &text, std::size_t &at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

// Matches words exactly after leading blanks and moves at past them only on a match; case and
// inner spacing must be exact, so "display  notification" with two blanks is not recognised.
bool takeWords(const std::string &text, std::size_t &at, const std::string &words)
{
    skipBlanks(text, at);
    if (text.compare(at, words.size(), words) != 0)
        return false;
    at += words.size();
    return true;
}

// "display notification "text" [with title "text"] [subtitle "text"] [sound name "text"]"
nlohmann::json parseNotification(const std::string &script)
{
    std::size_t at = 0;
    // A script that is not a notification, or is malformed, yields JSON null.
    if (!takeWords(script, at, "display notification"))
        return nullptr;
    skipBlanks(script, at);
    const auto message = readQuoted(script, at);
    if (!message)
        return nullptr;
    nlohmann::json shown = {{"kind", "notification"}, {"message", *message}};
    // Clauses may come in any order and repeat, a later one overwriting an earlier; e.g. display
    // notification "Done" with title "Exam" gives {kind: notification, message: Done, title:
    // Exam}.
    for (;;) {
        skipBlanks(script, at);
        if (at >= script.size())
            return shown;
        std::string key;
        if (takeWords(script, at, "with title"))
            key = "title";
        else if (takeWords(script, at, "subtitle"))
            key = "subtitle";
        else if (takeWords(script, at, "sound name"))
            key = "sound";
        else
            return nullptr;
        skipBlanks(script, at);
        const auto value = readQuoted(script, at);
        if (!value)
            return nullptr;
        shown[key] = *value;
    }
}

std::vector<std::string> scriptsOf(const std::vector<std::string> &argv)
{
    std::vector<std::string> scripts;
    // Each -e takes the next word as its script even when it starts with '-'; a final -e with
    // nothing after it is ignored.
    for (std::size_t i = 1; i + 1 < argv.size(); ++i)
        if (argv[i] == "-e")
            scripts.push_back(argv[++i]);
    return scripts;
}

nlohmann::json logDetails(const std::vector<std::string> &argv)
{
    // One entry per -e script in order, so the log keeps a null in place of each script that could
    // not be read.
    nlohmann::json shown = nlohmann::json::array();
    for (const std::string &script : scriptsOf(argv))
        shown.push_back(parseNotification(script));
    return {{"display", shown}};
}

macos_tools::Reply unrecorded(const std::vector<std::string> &argv)
{
    macos_tools::Reply reply;
    // Parses options only to pick an error; any valid call replies with nothing and status 0.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &word = argv[i];
        if (word == "-e" || word == "-l" || word == "-s") {
            if (i + 1 == argv.size()) {
                reply.err = "osascript: option requires an argument -- " + word.substr(1) + "\n"
                            + usageText;
                reply.exitCode = 1;
                return reply;
            }
            ++i;
        } else if (word == "-i") {
        } else if (!word.empty() && word[0] == '-') {
            // Only the first letter after the dash is reported, e.g. "-xyz" gives "illegal option
            // -- x".
            reply.err = "osascript: illegal option -- " + word.substr(1, 1) + "\n" + usageText;
            reply.exitCode = 1;
            return reply;
        } else {
            break; // a program file and its arguments
        }
    }
    return reply;
}

} // namespace

int main(int argc, char **argv)
{
    return macos_tools::runTool("osascript", argc, argv, {unrecorded, logDetails, {}});
}
