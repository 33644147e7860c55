/*
 * Answers a command-line tool call from a recorded machine profile. runTool logs the call as one
 * JSON line, reads its chunk, pause and delay settings from the environment, then picks a reply in
 * a fixed order: an injected failure, else a recorded reply passed through the live hook, else the
 * unrecorded hook. The reply can then make the tool ignore SIGTERM and fork, hang until a signal,
 * or wait before it answers. Its stdout is written in timed chunks, then its stderr, and its exit
 * code is returned.
 */
#include "tool_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace macos_tools {
namespace {

constexpr int usageError = 64;   // bad environment settings (EX_USAGE)
constexpr int profileError = 78; // the profile cannot be used (EX_CONFIG)

// Loops because write may take fewer bytes than asked. It retries on EINTR and returns false on
// any other error, with part of the data possibly already written.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The result of writeAll is dropped, so a failed error report goes unnoticed.
void writeError(const std::string &text) { writeAll(STDERR_FILENO, text.data(), text.size()); }

// A positive integer from the environment, 0 when unset; false when set to anything else.
bool positiveFromEnvironment(const char *name, long &value)
{
    // Reset first so that an unset or empty variable reports 0 with success.
    value = 0;
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return true;
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    // Rejects trailing text ("12ms"), zero and negatives ("0", "-5"), and out-of-range numbers,
    // which set ERANGE.
    return errno == 0 && *end == '\0' && value > 0;
}

void appendToToolLog(const std::vector<std::string> &argv, const ToolBehaviour &behaviour)
{
    const char *logFile = std::getenv("TESSIV_TOOL_LOG");
    if (logFile == nullptr || *logFile == '\0')
        return;
    // argv[0] is the fixed tool name from runTool. The "args" array leaves it out.
    nlohmann::json line = {{"tool", argv[0]},
                           {"args", std::vector<std::string>(argv.begin() + 1, argv.end())}};
    if (behaviour.logDetails) {
        const nlohmann::json details = behaviour.logDetails(argv);
        // Only an object is merged. Its keys overwrite existing ones, "tool" and "args" included.
        if (details.is_object())
            line.update(details);
    }
    // The replace handler turns invalid UTF-8 in arguments into replacement characters, so dump
    // does not throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                             + "\n";
    // One write on an O_APPEND descriptor, so calls running side by side never mix their lines.
    const int fd = ::open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // An unopenable log is reported, but the tool still answers.
    if (fd < 0) {
        writeError(argv[0] + ": cannot open the tool log " + logFile + "\n");
        return;
    }
    writeAll(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace

bool writeChunked(int fd, const std::string &text, std::size_t chunk,
                  std::chrono::milliseconds pause)
{
    // Chunk 0 or a chunk at least as long as the text means one unpaused write.
    if (chunk == 0 || chunk >= text.size())
        return writeAll(fd, text.data(), text.size());
    // A 10-byte text in chunks of 4 gives pieces at 0, 4 and 8 of sizes 4, 4 and 2, with a pause
    // before the second and the third.
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        if (at > 0)
            std::this_thread::sleep_for(pause);
        const std::size_t size = std::min(chunk, text.size() - at);
        if (!writeAll(fd, text.data() + at, size))
            return false;
    }
    return true;
}

int runTool(const char *toolName, int argc, char **argv, const ToolBehaviour &behaviour)
{
    // The profile lookup and the log use toolName, not the path the tool was invoked by.
    std::vector<std::string> words{toolName};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    // Logged before the settings are checked, so a call that fails with exit 64 still appears in
    // the log.
    appendToToolLog(words, behaviour);

    long chunkOverride = 0;
    long pauseMs = 0;
    long delayMs = 0;
    if (!positiveFromEnvironment("TESSIV_TOOL_CHUNK", chunkOverride)) {
        writeError(std::string(toolName) + ": TESSIV_TOOL_CHUNK must be a positive byte count\n");
        return usageError;
    }
    if (!positiveFromEnvironment("TESSIV_TOOL_CHUNK_PAUSE_MS", pauseMs)) {
        writeError(std::string(toolName)
                   + ": TESSIV_TOOL_CHUNK_PAUSE_MS must be a positive number of milliseconds\n");
        return usageError;
    }
    // 5 ms is the default pause. It cannot be set to zero, because zero is rejected above.
    if (pauseMs == 0)
        pauseMs = 5;
    if (!positiveFromEnvironment("TESSIV_TOOL_DELAY_MS", delayMs)) {
        writeError(std::string(toolName)
                   + ": TESSIV_TOOL_DELAY_MS must be a positive number of milliseconds\n");
        return usageError;
    }

    Reply reply;
    try {
        const Profile profile = loadProfile(activeProfilePath());
        // An injected failure takes precedence over a recorded reply. The live hook runs only on
        // recorded replies.
        if (auto injected = findInjectedFailure(profile, words, std::getenv("TESSIV_TOOL_FAIL")))
            reply = *injected;
        else if (auto recorded = findRecorded(profile, words)) {
            reply = *recorded;
            if (behaviour.live)
                behaviour.live(words, reply);
        }
        else if (behaviour.unrecorded)
            reply = behaviour.unrecorded(words);
    } catch (const ProfileError &error) {
        writeError(std::string(toolName) + ": machine profile " + error.what() + "\n");
        return profileError;
    } catch (const std::invalid_argument &error) {
        writeError(std::string(toolName) + ": " + error.what() + "\n");
        return usageError;
    }

    // SIGTERM is ignored before fork, so the child also ignores it. After a fork, parent and child
    // both run the rest of runTool.
    if (reply.stuck) {
        // Stuck with a helper: both ignore the polite signal (the child inherits that), so only
        // SIGKILL to each of them, or to their process group, ends them.
        std::signal(SIGTERM, SIG_IGN);
        if (::fork() < 0)
            writeError(std::string(toolName) + ": could not start its child\n");
    }
    if (reply.hang) {
        // Stuck: no output, no end. A signal's default action ends the tool.
        for (;;)
            ::pause();
    }
    // A slow tool: every call takes this long before it answers.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // The environment's chunk size replaces the profile's only when it is set.
    if (chunkOverride > 0)
        reply.chunk = static_cast<std::size_t>(chunkOverride);
    // A failed stdout write does not change the exit code.
    writeChunked(STDOUT_FILENO, reply.out, reply.chunk, std::chrono::milliseconds(pauseMs));
    if (!reply.err.empty())
        writeError(reply.err);
    return reply.exitCode;
}

} // namespace macos_tools
