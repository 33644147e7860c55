// The simulated SMC's socket, through which the bundle's SMC tool reaches the machine: every client
// is served whatever another one does, a client that leaves early harms nothing, and the socket
// files go with the programs that made them.
#include "machine_fixture.h"

#include "platform/sim_machine.h"
#include "platform/sim_smc_endpoint.h"
#include "platform/smc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <optional>
#include <unistd.h>

using namespace platform;

namespace {

// A client of the socket; closed when it goes.
class Client
{
public:
    Client()
    {
        const QByteArray path = qgetenv("TESSIV_SMC_SOCKET");
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy_n(path.constData(), std::min<size_t>(size_t(path.size()), sizeof address.sun_path - 1), address.sun_path);
        if (fd < 0 || path.isEmpty() || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot reach the SMC socket " << path.toStdString();
            close();
        }
    }
    ~Client() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void send(const QByteArray &line) const
    {
        EXPECT_EQ(::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL), line.size());
    }
    // What the server sends until it closes the connection, waiting at most `ms`; nothing when it
    // has not closed it by then.
    std::optional<QByteArray> reply(int ms = 10000) const
    {
        QByteArray text;
        QDeadlineTimer deadline(ms);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return std::nullopt;
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return text;
            text.append(buffer, int(n));
        }
    }
    int fd = -1;
};

// "read FNum" in the socket's form.
const QByteArray kReadFanCount = "read " + QByteArray("FNum").toHex() + "\n";

class SmcSocket : public SimulatedMac
{
protected:
    void SetUp() override
    {
        SimulatedMac::SetUp();
        SmcConnection connection = 0;
        ASSERT_EQ(smc().open(0, connection), kIoReturnSuccess); // opens the socket
        smc().close(connection);
    }
};

} // namespace

TEST_F(SmcSocket, AnIdleClientHoldsUpNoOther)
{
    Client idle; // connected, and asks nothing
    Client asking;
    asking.send(kReadFanCount);
    EXPECT_EQ(asking.reply(), QByteArray("ok " + QByteArray("ui8 ").toHex() + " 02\n"));
}

TEST_F(SmcSocket, AClientThatSendsNothingInTimeIsLetGo)
{
    sim::setSmcClientReadLimit(200);
    Client idle;
    EXPECT_EQ(idle.reply(), QByteArray()) << "still held after the limit";
    sim::setSmcClientReadLimit(5000);
}

TEST_F(SmcSocket, AClientThatLeavesBeforeItsReplyHarmsNothing)
{
    {
        // The machine is held while the client asks and leaves, so the reply can only come after.
        QMutexLocker machine(&sim::Machine::instance().mutex);
        Client leaving;
        leaving.send(kReadFanCount);
        leaving.close();
    }
    // This process is still here (a write to the gone client did not end it), and answers.
    Client asking;
    asking.send(kReadFanCount);
    ASSERT_TRUE(asking.reply());
}

// Each program runs in a process of its own (a death test re-runs this test in a new process) with
// a socket folder of the test's own: a program that is killed leaves its socket, the next one
// clears it, and one that ends removes its own.
TEST(SmcSocketFile, GoesWithItsProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent makes the folder; the programs it starts find it in the environment.
    const char *kFolder = "TESSIV_TEST_SMC_FOLDER";
    std::optional<QTemporaryDir> made;
    QString folder = qEnvironmentVariable(kFolder);
    if (folder.isEmpty()) {
        made.emplace();
        ASSERT_TRUE(made->isValid());
        folder = made->path();
        qputenv(kFolder, folder.toLocal8Bit());
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
    const auto openSmc = [&] {
        SmcConnection connection = 0;
        if (smc().open(0, connection) != kIoReturnSuccess || !qEnvironmentVariable("TESSIV_SMC_SOCKET").startsWith(folder))
            std::exit(3);
    };
    const auto sockets = [&] { return QDir(folder).entryList(QDir::System | QDir::Files); };

    EXPECT_EXIT({ openSmc(); std::raise(SIGKILL); }, ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(sockets().size(), 1) << "a killed program cannot remove its socket";
    EXPECT_EXIT({ openSmc(); std::exit(0); }, ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(sockets(), QStringList()) << "left behind: " << sockets().join(' ').toStdString();

    qunsetenv(kFolder);
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);
}
