#pragma once
// The recorded tool outputs of a machine profile: which profile is active, what it recorded for an
// argument list, and which commands it (or the environment) makes fail.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace macos_tools {

// A profile that cannot be used; the message names the file and, where it applies, the field.
class ProfileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Profile
{
    std::filesystem::path file;
    nlohmann::json document;
};

// What a command prints and how it ends.
struct Reply
{
    std::string out;
    std::string err;
    int exitCode = 0;
    std::size_t chunk = 0; // write stdout in pieces of this many bytes; 0 = at once
    bool hang = false;     // print nothing and never end (until a signal ends the tool)
    bool stuck = false;    // hang, ignoring SIGTERM, with a child of its own that does the same
};

// TESSIV_MACHINE when set (a path, or the name of a file in the machines folder), else the
// default profile of the build.
std::filesystem::path activeProfilePath();
Profile loadProfile(const std::filesystem::path &file);

// The recorded reply for argv (argv[0] is the tool's name), or nothing when the profile does not
// record that argument list. A recorded stdoutFile that cannot be read is a ProfileError.
std::optional<Reply> findRecorded(const Profile &profile, const std::vector<std::string> &argv);

// An injected failure that matches argv. Specs come from the environment (TESSIV_TOOL_FAIL) and
// from the profile's failures.tools list; each is "[empty:|hang:|stuck:|exit:|exit=N:]word word
// ...", and it matches when its words are the first words of argv. "empty" prints nothing and
// succeeds; "hang" prints nothing and never ends, as a tool stuck on a failing disk; "stuck" hangs
// as well but ignores SIGTERM and starts a child of its own that does the same, so that only
// SIGKILL to both ends them; "exit" prints nothing and exits with N (1 when not given).
std::optional<Reply> findInjectedFailure(const Profile &profile,
                                         const std::vector<std::string> &argv,
                                         const char *environmentSpecs);

// Parses one failure spec; throws std::invalid_argument with a message on a malformed one.
struct FailureSpec
{
    std::vector<std::string> words;
    bool empty = false;
    bool hang = false;
    bool stuck = false;
    int exitCode = 1;
};
FailureSpec parseFailureSpec(const std::string &spec);

} // namespace macos_tools
