#include "support/macos_tool_process.h"

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace macos_tools_test {

std::string toolsDir() { return std::string(TESSIV_BINARY_DIR) + "/tools/macos-tools"; }

ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::map<std::string, std::string> &env)
{
    std::map<std::string, std::string> merged;
    // Entries without an '=' are skipped.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Settings left in this process's environment by other tests cannot reach the tool. Only `env`
    // can set these variables.
    for (const char *name : {"TESSIV_MACHINE", "TESSIV_TOOL_FAIL", "TESSIV_TOOL_CHUNK",
                             "TESSIV_TOOL_CHUNK_PAUSE_MS", "TESSIV_TOOL_LOG", "TESSIV_SIM_PLUGGED_DISPLAYS",
                             "TESSIV_SIM_UNPLUGGED_DISPLAYS"})
        merged.erase(name);
    for (const auto &[name, value] : env) {
        // An empty value removes the variable instead of setting it empty; for example,
        // {"TESSIV_MACHINE", ""} runs the tool without it.
        if (value.empty())
            merged.erase(name);
        else
            merged[name] = value;
    }
    std::vector<std::string> envText;
    for (const auto &[name, value] : merged)
        envText.push_back(name + "=" + value);
    std::vector<char *> envp;
    // envp points into the strings of envText, so envText must outlive the spawn. The same holds
    // for argv and argvText below.
    for (std::string &text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string program = toolsDir() + "/" + tool;
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    ToolRun run;
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write ends as descriptors 1 and 2 and closes its copies of the read ends.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                    envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        run.err = "cannot start " + program;
        return run;
    }

    // Both pipes are read together. A child that fills one pipe while the parent blocks on the
    // other would otherwise stall.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe is marked with -1, and poll ignores negative descriptors.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // A read of 0 means end of file. Any other failure also closes that pipe.
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            const std::string piece(buffer, static_cast<std::size_t>(got));
            if (i == 0) {
                run.out += piece;
                // outReads keeps each read as it arrived, at most 65536 bytes each, so a test can
                // see how the output came in chunks.
                run.outReads.push_back(piece);
            } else {
                run.err += piece;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 plus the signal number, as a shell does; SIGKILL (9)
    // gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace macos_tools_test
