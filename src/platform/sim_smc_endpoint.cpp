// The simulated SMC's door for other processes: the bundle's SMC tool, run by a script, reads and
// writes keys of this process's simulated Mac as the real tool does on a real one. A Unix-domain
// socket private to the user, named in the environment (TESSIV_SMC_SOCKET) so that programs
// started from here find it. One request line and one reply line per connection, keys and
// values in hexadecimal:
//   "read <key>"          -> "ok <type> <bytes>" | "error <result>"
//   "write <key> <bytes>" -> "ok" | "error <result>"
#include "platform/sim_smc_endpoint.h"
#include "platform/smc.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::sim {
namespace {

std::string g_socketPath;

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

void serve(int listener)
{
    for (;;) {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            continue;
        QByteArray request;
        char buffer[256];
        while (!request.contains('\n') && request.size() < 1024) {
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, int(n));
        }
        const QByteArray reply = answer(request.left(request.indexOf('\n'))) + '\n';
        [[maybe_unused]] const ssize_t written = ::write(peer, reply.constData(), size_t(reply.size()));
        ::close(peer);
    }
}

void removeSocket()
{
    if (!g_socketPath.empty())
        ::unlink(g_socketPath.c_str());
}

} // namespace

void ensureSmcEndpoint()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return;
        QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
        if (dir.isEmpty() || !QDir(QString::fromLocal8Bit(dir)).exists())
            dir = QDir::tempPath().toLocal8Bit();
        const std::string path = dir.toStdString() + "/tessiv-smc-" + std::to_string(::getpid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            ::close(listener);
            return;
        }
        std::copy(path.begin(), path.end(), address.sun_path);
        ::unlink(path.c_str());
        const mode_t previous = ::umask(0077); // only this user may drive the machine
        const int bound = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::umask(previous);
        if (bound != 0 || ::listen(listener, 8) != 0) {
            ::close(listener);
            return;
        }
        g_socketPath = path;
        std::atexit(removeSocket);
        qputenv("TESSIV_SMC_SOCKET", QByteArray::fromStdString(path));
        std::thread(serve, listener).detach();
    });
}

} // namespace platform::sim
