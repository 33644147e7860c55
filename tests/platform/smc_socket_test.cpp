// The simulated SMC's socket, through which the bundle's SMC tool reaches the machine: every client
// is served whatever another one does, a client that leaves early harms nothing, and the socket
// files go with the programs that made them.
#include "machine_fixture.h"
#include "support/death_test_folder.h"

#include "platform/sim_machine.h"
#include "platform/sim_smc_endpoint.h"
#include "platform/bundle_resources.h"
#include "platform/smc.h"
#include "platform/unix_socket_address.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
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
        const UnixSocketAddress address(path.toStdString());
        if (fd < 0 || !address.valid() || ::connect(fd, address.get(), address.size()) != 0) {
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
    const DeathTestFolder shared("TESSIV_TEST_SMC_FOLDER");
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.path();
    EnvironmentChanges environment;
    environment.set("XDG_RUNTIME_DIR", folder.toLocal8Bit());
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
}

namespace {

// In a program of its own: opens the SMC, whose socket must lie in `folder`, and runs the bundle's
// fan script; the script's exit status (3: the socket is elsewhere, 4: the script did not run).
int fanScriptStatus(const QString &folder)
{
    SmcConnection connection = 0;
    if (smc().open(0, connection) != kIoReturnSuccess
        || !qEnvironmentVariable("TESSIV_SMC_SOCKET").startsWith(QFileInfo(folder).absoluteFilePath() + '/'))
        return 3;
    const std::string script = (platform::bundleResourcePath() + "/ScriptToSetFanSpeed.sh").toStdString();
    char *arguments[] = {const_cast<char *>("sh"), const_cast<char *>(script.c_str()), nullptr};
    pid_t child = -1;
    int status = 0;
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environ) != 0
        || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 4;
    return WEXITSTATUS(status);
}

} // namespace

// The bundle's fan script reaches the controller through the socket wherever the temporary folder
// is, with no runtime folder: a folder whose path passes what a socket's address holds (about 89
// characters and more, with the socket's name), odd characters, a relative folder. Each row is a
// program of its own (the socket is made once a program), which exits with the script's status;
// the script raises the fans as the Fan exam's does, so every key it reads and writes went through.
TEST(SmcSocketFolder, TheFanScriptReachesTheControllerWhateverTheTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent makes the folders; the programs it starts find them through the environment.
    const DeathTestFolder shared("TESSIV_TEST_SMC_BASE");
    ASSERT_TRUE(shared.isValid());
    const QString base = shared.path();
    const QString home = QDir::currentPath();
    EnvironmentChanges environment;
    environment.unset("XDG_RUNTIME_DIR");

    struct Row
    {
        const char *what;
        QString name; // under the base folder
        bool relative = false;
    };
    // A folder whose socket's path (the folder, "/tessiv-smc-" and an id of 1 to 7 digits) fits an
    // address's 108 bytes with its end whatever the id, and one whose path passes them whatever it.
    const int room = int(sizeof(sockaddr_un::sun_path)) - int(QStringLiteral("/tessiv-smc-4194304").size())
                     - int(base.size()) - 2;
    const std::vector<Row> rows = {
        {"a short folder", "short"},
        {"a path that fits an address", QString(room, 'f')},
        {"a path longer than an address holds", QString(room + 9, 'g')},
        {"200 characters", QString(200, 'l')},
        {"a path of 3,000 characters in folders", QString(QString(250, 'd') + '/').repeated(12).chopped(1)},
        {"odd characters", QStringLiteral("a b\tc*d$e'f\"g\nh -i")},
        {"a relative folder with a leading dash", QStringLiteral("-relative"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = base + '/' + row.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        if (row.relative) {
            QDir::setCurrent(base);
            environment.set("TMPDIR", row.name.toLocal8Bit());
        } else {
            environment.set("TMPDIR", folder.toLocal8Bit());
        }
        EXPECT_EXIT(std::exit(fanScriptStatus(folder)), ::testing::ExitedWithCode(0), "");
        QDir::setCurrent(home);
    }
}
