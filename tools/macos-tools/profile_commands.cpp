/*
 * Reads a machine profile and answers tool calls from it. activeProfilePath picks the profile
 * file, loadProfile parses it with platform::parseBoundedJson and insists on a top-level object,
 * and the document is then searched per call: findRecorded matches argv against the commands list,
 * while findInjectedFailure tries failure specs from the environment first, then from
 * failures.tools. Fields are checked only while being searched, so a malformed entry raises
 * ProfileError, naming file and field, only when a search reaches it, and entries after a match go
 * unchecked.
 */
#include "profile_commands.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/bounded_json.h"

namespace macos_tools {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// TESSIV_MACHINES_DIR and TESSIV_DEFAULT_MACHINE are defined outside this file; both profile
// lookups depend on them.
fs::path machinesDir() { return fs::path(TESSIV_MACHINES_DIR); }

// ok reports only whether the file opened; an empty file gives ok with empty text.
std::string readWholeFile(const fs::path &file, bool &ok)
{
    std::ifstream in(file, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

[[noreturn]] void refuse(const Profile &profile, const std::string &field, const std::string &what)
{
    throw ProfileError(profile.file.string() + ": " + field + ": " + what);
}

// Splits on any whitespace, so repeated blanks or tabs never produce empty words.
std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The tool's own name, so that an entry recorded as "/usr/sbin/system_profiler" also matches.
std::string baseName(const std::string &program) { return fs::path(program).filename().string(); }

// True when words is a prefix of argv, the first word compared by file name only and the rest
// exactly: {"/usr/sbin/diskutil", "list"} matches {"diskutil", "list", "disk0"}; an empty words
// list matches nothing.
bool startsWithWords(const std::vector<std::string> &argv, const std::vector<std::string> &words)
{
    if (words.empty() || words.size() > argv.size())
        return false;
    if (baseName(words[0]) != baseName(argv[0]))
        return false;
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i] != argv[i])
            return false;
    return true;
}

Reply failureReply(const FailureSpec &spec)
{
    Reply reply;
    // empty forces status 0; stuck implies hang, so either flag makes the reply hang.
    reply.exitCode = spec.empty ? 0 : spec.exitCode;
    reply.hang = spec.hang || spec.stuck;
    reply.stuck = spec.stuck;
    return reply;
}

} // namespace

fs::path activeProfilePath()
{
    const char *chosen = std::getenv("TESSIV_MACHINE");
    if (chosen == nullptr || *chosen == '\0')
        return machinesDir() / TESSIV_DEFAULT_MACHINE;
    const fs::path asGiven(chosen);
    // An existing path, or any value with a directory part, is used as given even if it does not
    // exist, so loadProfile then reports it as unreadable.
    if (fs::exists(asGiven) || asGiven.has_parent_path())
        return asGiven;
    // A bare name such as "mba-m2" or "mba-m2.json" names a profile of the machines folder.
    fs::path inFolder = machinesDir() / asGiven;
    // "mba-m2" becomes mba-m2.json in the machines folder unless a file named exactly mba-m2
    // exists there; "mba-m2.json" is kept unchanged.
    if (!fs::exists(inFolder) && asGiven.extension() != ".json")
        inFolder += ".json";
    return inFolder;
}

Profile loadProfile(const fs::path &file)
{
    Profile profile{file, {}};
    bool ok = false;
    const std::string text = readWholeFile(file, ok);
    if (!ok)
        throw ProfileError(file.string() + ": cannot be read");
    std::string error;
    std::optional<json> parsed = platform::parseBoundedJson(text.data(), text.data() + text.size(), error);
    if (!parsed)
        throw ProfileError(file.string() + ": not valid JSON: " + error);
    profile.document = std::move(*parsed);
    // Once the document is known to be an object, the lookups can call contains on it without
    // checking its type.
    if (!profile.document.is_object())
        refuse(profile, "(document)", "must be a JSON object");
    return profile;
}

std::optional<Reply> findRecorded(const Profile &profile, const std::vector<std::string> &argv)
{
    const json &document = profile.document;
    if (!document.contains("commands"))
        return std::nullopt;
    const json &commands = document["commands"];
    if (!commands.is_array())
        refuse(profile, "commands", "must be a list");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const json &entry = commands[i];
        const std::string where = "commands[" + std::to_string(i) + "]";
        if (!entry.is_object())
            refuse(profile, where, "must be an object");
        // Each entry's argv is validated before matching is tried, so a broken entry ahead of the
        // matching one still stops the lookup.
        if (!entry.contains("argv") || !entry["argv"].is_array() || entry["argv"].empty())
            refuse(profile, where + ".argv", "must be a non-empty list of texts");
        std::vector<std::string> recorded;
        for (const json &word : entry["argv"]) {
            if (!word.is_string())
                refuse(profile, where + ".argv", "must be a non-empty list of texts");
            recorded.push_back(word.get<std::string>());
        }
        // Equal lengths plus the prefix test make this an exact match apart from the directory
        // part of the program name; the first matching entry wins.
        if (recorded.size() != argv.size() || !startsWithWords(argv, recorded))
            continue;

        Reply reply;
        // stdoutFile takes priority; when it is present, stdout is not even type-checked.
        if (entry.contains("stdoutFile")) {
            if (!entry["stdoutFile"].is_string())
                refuse(profile, where + ".stdoutFile", "must be a text");
            const fs::path relative = entry["stdoutFile"].get<std::string>();
            // Like the simulated Mac: a recorded output lies inside the profiles folder.
            bool outside = relative.empty() || relative.is_absolute();
            for (const fs::path &part : relative)
                outside = outside || part == "..";
            if (outside)
                refuse(profile, where + ".stdoutFile", "must be a path inside the profiles folder");
            // Relative to the profile's own folder; a profile kept elsewhere (a test's copy) may
            // still name the recorded outputs of the machines folder.
            fs::path file = profile.file.parent_path() / relative;
            // The machines folder is tried only when the file is missing beside the profile.
            if (!fs::exists(file))
                file = machinesDir() / relative;
            bool ok = false;
            reply.out = readWholeFile(file, ok);
            if (!ok)
                refuse(profile, where + ".stdoutFile", "cannot read " + file.string());
        } else if (entry.contains("stdout")) {
            if (!entry["stdout"].is_string())
                refuse(profile, where + ".stdout", "must be a text");
            reply.out = entry["stdout"].get<std::string>();
        }
        if (entry.contains("stderr")) {
            if (!entry["stderr"].is_string())
                refuse(profile, where + ".stderr", "must be a text");
            reply.err = entry["stderr"].get<std::string>();
        }
        if (entry.contains("exit")) {
            // The range is checked before get<int>, so 300 or -1 are refused rather than narrowed.
            if (!entry["exit"].is_number_integer() || entry["exit"].get<long long>() < 0
                || entry["exit"].get<long long>() > 255)
                refuse(profile, where + ".exit", "must be an integer from 0 to 255");
            reply.exitCode = entry["exit"].get<int>();
        }
        if (entry.contains("chunk")) {
            if (!entry["chunk"].is_number_integer() || entry["chunk"].get<long long>() < 0)
                refuse(profile, where + ".chunk", "must be a non-negative integer");
            reply.chunk = entry["chunk"].get<std::size_t>();
        }
        return reply;
    }
    return std::nullopt;
}

// Only text before the first blank can be a mode: "exit=3: diskutil list" has mode exit=3 and
// words diskutil list, while in "diskutil info disk0:1" the colon comes after a blank, so the
// whole text is words and the default status 1 applies.
FailureSpec parseFailureSpec(const std::string &text)
{
    FailureSpec spec;
    std::string rest = trimmed(text);
    const auto colon = rest.find(':');
    const auto firstBlank = rest.find(' ');
    if (colon != std::string::npos && (firstBlank == std::string::npos || colon < firstBlank)) {
        const std::string mode = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        if (mode == "empty") {
            spec.empty = true;
        } else if (mode == "hang") {
            spec.hang = true;
        } else if (mode == "stuck") {
            spec.stuck = true;
        } else if (mode == "exit") {
            // Bare exit keeps the default status 1.
            spec.exitCode = 1;
        } else if (mode.rfind("exit=", 0) == 0) {
            const std::string number = mode.substr(5);
            char *end = nullptr;
            const long value = std::strtol(number.c_str(), &end, 10);
            // strtol must consume the whole number, so "exit=3x", "exit=" and "exit=0" are all
            // refused.
            if (number.empty() || *end != '\0' || value < 1 || value > 255)
                throw std::invalid_argument("bad exit status in failure \"" + text
                                            + "\" (expected exit=1..255)");
            spec.exitCode = static_cast<int>(value);
        } else {
            throw std::invalid_argument("unknown mode \"" + mode + "\" in failure \"" + text
                                        + "\" (expected empty, hang, stuck, exit or exit=N)");
        }
    }
    spec.words = splitWords(rest);
    if (spec.words.empty())
        throw std::invalid_argument("failure \"" + text + "\" names no command");
    return spec;
}

std::optional<Reply> findInjectedFailure(const Profile &profile,
                                         const std::vector<std::string> &argv,
                                         const char *environmentSpecs)
{
    if (environmentSpecs != nullptr) {
        // Newlines separate specs just as semicolons do, so the variable may hold one spec per
        // line.
        std::string specs(environmentSpecs);
        for (char &c : specs)
            if (c == '\n')
                c = ';';
        std::istringstream in(specs);
        for (std::string one; std::getline(in, one, ';');) {
            if (trimmed(one).empty())
                continue;
            FailureSpec spec;
            try {
                spec = parseFailureSpec(one);
            } catch (const std::invalid_argument &error) {
                throw std::invalid_argument(std::string("TESSIV_TOOL_FAIL: ") + error.what());
            }
            // Environment specs are tried before the profile's, and the first matching spec from
            // either source wins.
            if (startsWithWords(argv, spec.words))
                return failureReply(spec);
        }
    }
    const json &document = profile.document;
    if (!document.contains("failures"))
        return std::nullopt;
    const json &failures = document["failures"];
    // A failures value that is not an object, or has no tools, is ignored, whereas a tools value
    // that is not a list is refused.
    if (!failures.is_object() || !failures.contains("tools"))
        return std::nullopt;
    const json &tools = failures["tools"];
    if (!tools.is_array())
        refuse(profile, "failures.tools", "must be a list of texts");
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const std::string where = "failures.tools[" + std::to_string(i) + "]";
        if (!tools[i].is_string())
            refuse(profile, where, "must be a text");
        FailureSpec spec;
        try {
            spec = parseFailureSpec(tools[i].get<std::string>());
        } catch (const std::invalid_argument &error) {
            // refuse throws, so an unparsed spec is never matched.
            refuse(profile, where, error.what());
        }
        if (startsWithWords(argv, spec.words))
            return failureReply(spec);
    }
    return std::nullopt;
}

} // namespace macos_tools
