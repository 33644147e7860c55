// The simulated SMC's door for other processes: the bundle's SMC tool, run by a script, reads and
// writes keys of this process's simulated Mac as the real tool does on a real one. A Unix-domain
// socket private to the user, named in the environment (TESSIV_SMC_SOCKET) so that programs
// started from here find it; removed when the program ends, and the ones ended programs left
// behind are cleared when the next one opens its own. One request line and one reply line per
// connection, keys and values in hexadecimal:
//   "read <key>"          -> "ok <type> <bytes>" | "error <result>"
//   "write <key> <bytes>" -> "ok" | "error <result>"
// With the failure "smc.socket.silent" the door takes each request and never replies: a
// controller that hangs, whose clients wait until they are ended.
#include "platform/sim_smc_endpoint.h"
#include "platform/sim_machine.h"
#include "platform/smc.h"
#include "platform/unix_socket_address.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::sim {
namespace {

std::string g_socketPath;
pid_t g_owner = 0;
std::atomic<int> g_readLimitMs{5000};

QByteArray answer(const QByteArray &request)
{
    const QList<QByteArray> words = request.trimmed().split(' ');
    if (words.size() < 2)
        return "error bad-request";
    const QByteArray key = QByteArray::fromHex(words[1]);
    if (key.size() != 4)
        return "error bad-key";
    SmcUserClient &client = smc();
    SmcConnection connection = 0;
    if (client.open(0, connection) != kIoReturnSuccess)
        return "error no-smc";
    client.callScalarMethod(connection, 0);
    SmcBlock in, out;
    in.setU32(SmcBlock::kKey, quint32(quint8(key[0])) << 24 | quint32(quint8(key[1])) << 16
                                   | quint32(quint8(key[2])) << 8 | quint32(quint8(key[3])));
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadKeyInfo;
    QByteArray reply;
    IoReturn r = client.callStructMethod(connection, 2, in, out);
    if (r != kIoReturnSuccess || out.bytes[SmcBlock::kResult] != SmcBlock::kResultSuccess) {
        reply = "error " + QByteArray::number(r != kIoReturnSuccess ? -1 : out.bytes[SmcBlock::kResult]);
    } else if (words[0] == "read") {
        const quint32 type = out.u32(SmcBlock::kDataType);
        const quint32 size = std::min<quint32>(out.u32(SmcBlock::kDataSize), SmcBlock::kDataCapacity);
        in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadBytes;
        in.setU32(SmcBlock::kDataSize, size);
        r = client.callStructMethod(connection, 2, in, out);
        if (r != kIoReturnSuccess || out.bytes[SmcBlock::kResult] != SmcBlock::kResultSuccess) {
            reply = "error " + QByteArray::number(r != kIoReturnSuccess ? -1 : out.bytes[SmcBlock::kResult]);
        } else {
            const char typeText[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
            reply = "ok " + QByteArray(typeText, 4).toHex() + ' '
                    + QByteArray(reinterpret_cast<const char *>(out.bytes.data() + SmcBlock::kData), int(size)).toHex();
        }
    } else if (words[0] == "write" && words.size() == 3) {
        const QByteArray bytes = QByteArray::fromHex(words[2]);
        if (bytes.isEmpty() || bytes.size() > SmcBlock::kDataCapacity) {
            reply = "error bad-bytes";
        } else {
            in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandWriteBytes;
            in.setU32(SmcBlock::kDataSize, quint32(bytes.size()));
            std::copy_n(bytes.constData(), bytes.size(), reinterpret_cast<char *>(in.bytes.data() + SmcBlock::kData));
            r = client.callStructMethod(connection, 2, in, out);
            reply = r == kIoReturnSuccess && out.bytes[SmcBlock::kResult] == SmcBlock::kResultSuccess
                        ? QByteArray("ok")
                        : "error " + QByteArray::number(r != kIoReturnSuccess ? -1 : out.bytes[SmcBlock::kResult]);
        }
    } else {
        reply = "error bad-request";
    }
    client.callScalarMethod(connection, 1);
    client.close(connection);
    return reply;
}

// One client: its request line, read within the time limit, and the reply. A client that sends
// no whole line in time is let go without one; a client that left before its reply is no fault.
void serveClient(int peer)
{
    const int limitMs = g_readLimitMs.load();
    timeval limit{limitMs / 1000, (limitMs % 1000) * 1000};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    QByteArray request;
    char buffer[256];
    bool whole = false;
    while (request.size() < 1024) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = n == 0 && !request.isEmpty(); // the client ended its request by closing
            break;
        }
        request.append(buffer, int(n));
        if (request.contains('\n')) {
            whole = true;
            break;
        }
    }
    if (whole && Machine::instance().failing(QStringLiteral("smc.socket.silent"))) {
        // No reply: hold the connection until the client goes.
        for (;;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
        }
        whole = false;
    }
    if (whole) {
        const QByteArray reply = answer(request.left(request.indexOf('\n'))) + '\n';
        for (qsizetype sent = 0; sent < reply.size();) {
            const ssize_t n = ::send(peer, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::close(peer);
}

// Each client is served on a thread of its own, so one that is slow to ask holds up no other.
void serve(int listener)
{
    for (;;) {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        try {
            std::thread(serveClient, peer).detach();
        } catch (const std::system_error &) {
            ::close(peer); // no thread to be had now: the client sees the door close
        }
    }
}

void removeSocket()
{
    // A child that was forked from this process and ends through exit() leaves the socket alone.
    if (!g_socketPath.empty() && ::getpid() == g_owner)
        ::unlink(g_socketPath.c_str());
}

// Removes the sockets in `dir` that ended processes of this user left behind (they end without
// removing theirs when they are killed): those named for a process that no longer exists, and
// one named for this process's own id, which an ended process that had it left.
void clearStaleSockets(const std::string &dir)
{
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return;
    const std::string prefix = "tessiv-smc-";
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()
            || name.find_first_not_of("0123456789", prefix.size()) != std::string::npos || name.size() > prefix.size() + 9)
            continue;
        const pid_t pid = pid_t(std::stol(name.substr(prefix.size())));
        const std::string path = dir + "/" + name;
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH))
            ::unlink(path.c_str());
    }
    ::closedir(folder);
}

// The socket's folder: $XDG_RUNTIME_DIR when it exists, else the temporary folder.
std::string socketFolder()
{
    QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(QString::fromLocal8Bit(dir)).exists())
        dir = QDir::tempPath().toLocal8Bit();
    return dir.toStdString();
}

// Why the socket could not be made, on the program's console: without it the bundle's SMC tool,
// and so the fan scripts, cannot reach the controller.
void sayNoSocket(const std::string &path, int error)
{
    std::fprintf(stderr, "Tessiv: the simulated SMC's socket cannot be made at %s (%s); the bundle's SMC tool "
                         "cannot reach the controller\n",
                 path.c_str(), std::strerror(error));
}

} // namespace

void setSmcClientReadLimit(int ms)
{
    g_readLimitMs = std::max(1, ms);
}

void ensureSmcEndpoint()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string dir = socketFolder();
        clearStaleSockets(dir);
        const std::string path = dir + "/tessiv-smc-" + std::to_string(::getpid());
        // The path may be longer than an address holds (a long temporary folder): the address
        // reaches it through the folder, as the SMC tool's does.
        const UnixSocketAddress address(path);
        const int listener = address.valid() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (listener < 0) {
            sayNoSocket(path, address.valid() ? errno : address.error());
            return;
        }
        const mode_t previous = ::umask(0077); // only this user may drive the machine
        const int bound = ::bind(listener, address.get(), address.size());
        ::umask(previous);
        if (bound != 0 || ::listen(listener, 8) != 0) {
            sayNoSocket(path, errno);
            ::close(listener);
            return;
        }
        g_socketPath = path;
        g_owner = ::getpid();
        std::atexit(removeSocket);
        qputenv("TESSIV_SMC_SOCKET", QByteArray::fromStdString(path));
        std::thread(serve, listener).detach();
    });
}

} // namespace platform::sim
