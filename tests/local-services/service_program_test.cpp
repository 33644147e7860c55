// The local services as programs, as scripts/run starts them: a termination signal ends them at
// once, whatever their clients are still waiting for.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <signal.h>
#include <memory>
#include <thread>

namespace {

// A program started with any free port, which it reports on its first line.
class ServiceProcess
{
public:
    explicit ServiceProcess(const QString &program)
    {
        m_process.setProgram(QStringLiteral(TESSIV_BINARY_DIR) + program);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readAllStandardOutput();
        if (line.startsWith("port "))
            m_port = line.mid(5).trimmed().toInt();
    }
    ~ServiceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    QProcess &process() { return m_process; }
    std::unique_ptr<httplib::SSLClient> client(bool keepAlive = false) const
    {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
        c->enable_server_certificate_verification(false);
        c->set_keep_alive(keepAlive);
        c->set_read_timeout(120, 0);
        return c;
    }

private:
    QProcess m_process;
    int m_port = 0;
};

enum class Pending { DelayedAnswer, IdleConnection };

TEST(LocalServicePrograms, ATerminationSignalEndsThemWhileAnswersArePending)
{
    const struct
    {
        const char *program;
        Pending pending;
        int signal;
    } cases[] = {
        {"/tools/exam-service/tessiv-exam-service", Pending::DelayedAnswer, SIGTERM},
        {"/tools/partner-service/tessiv-partner-service", Pending::DelayedAnswer, SIGTERM},
        {"/tools/partner-service/tessiv-partner-service", Pending::DelayedAnswer, SIGINT},
        // A client that keeps its connection open after its answer (as the program's HTTP client
        // does) holds a worker of the server until its keep-alive time runs out.
        {"/tools/exam-service/tessiv-exam-service", Pending::IdleConnection, SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2, signal %3")
                         .arg(QLatin1String(c.program))
                         .arg(c.pending == Pending::DelayedAnswer ? "delayed answer" : "idle connection")
                         .arg(c.signal)
                         .toStdString());
        // Joined after the service has gone, which ends the request it waits on.
        std::jthread waiting;
        ServiceProcess service(QLatin1String(c.program));
        ASSERT_GT(service.port(), 0) << "the service reported no port";

        std::unique_ptr<httplib::SSLClient> kept;
        if (c.pending == Pending::DelayedAnswer) {
            // Far longer than any wait of this test: a stop that waits for it fails plainly.
            const auto scripted = service.client()->Post(
                "/_control/answer", R"({"path": "slow", "answer": {"delayMs": 60000}})", "application/json");
            ASSERT_TRUE(scripted && scripted->status == 200);
            waiting = std::jthread([&service] { service.client()->Post("/slow", "a=1", "application/x-www-form-urlencoded"); });
            bool arrived = false;
            for (int i = 0; i < 500 && !arrived; ++i) {
                const auto seen = service.client()->Get("/_control/requests");
                arrived = seen && seen->body.find("\"slow\"") != std::string::npos;
                if (!arrived)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(arrived) << "the slow request never reached the service";
        } else {
            kept = service.client(true);
            const auto answered = kept->Get("/_control/requests");
            ASSERT_TRUE(answered && answered->status == 200);
        }

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ASSERT_EQ(::kill(pid_t(service.process().processId()), c.signal), 0);
        // It stops within about a second; a loaded machine gets some more.
        EXPECT_TRUE(service.process().waitForFinished(3000))
            << "still running " << sinceSignal.elapsed() << " ms after the signal";
        EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    }
}

} // namespace
