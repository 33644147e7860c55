#pragma once
// The address of a Unix-domain socket named by a path of any length. An address holds 108 bytes
// at most; a longer path is reached through a descriptor of its folder (/proc/self/fd/N/<name>),
// which the kernel resolves as it resolves the path itself, the folder's permissions included.
// Both ends use it (the simulated SMC binds with it, the bundle's SMC tool connects with it), so
// one that can make the socket is one that can be reached. Free of Qt: the SMC tool includes it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

class UnixSocketAddress
{
public:
    explicit UnixSocketAddress(const std::string &path)
    {
        m_address.sun_family = AF_UNIX;
        if (path.empty()) {
            m_error = ENOENT;
            return;
        }
        if (path.size() < sizeof m_address.sun_path) {
            set(path);
            return;
        }
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string folder =
            slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
        m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) {
            m_error = errno;
            return;
        }
        const std::string reached = "/proc/self/fd/" + std::to_string(m_folder) + "/" + name;
        if (name.empty() || reached.size() >= sizeof m_address.sun_path) {
            m_error = ENAMETOOLONG;
            return;
        }
        set(reached);
    }
    ~UnixSocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    UnixSocketAddress(const UnixSocketAddress &) = delete;
    UnixSocketAddress &operator=(const UnixSocketAddress &) = delete;

    // False when the path cannot be reached at all; error() then says why (an errno value).
    bool valid() const { return m_error == 0; }
    int error() const { return m_error; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&m_address); }
    socklen_t size() const { return socklen_t(sizeof m_address); }

private:
    void set(const std::string &path) { std::memcpy(m_address.sun_path, path.c_str(), path.size() + 1); }

    sockaddr_un m_address{};
    int m_folder = -1;
    int m_error = 0;
};

} // namespace platform
