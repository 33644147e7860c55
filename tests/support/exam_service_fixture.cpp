/*
 * Runs an exam service for the length of a test and points the program's environment at it. The
 * constructors start the service, write its CA certificate into the fixture's temporary folder
 * and, when asked, set the four variables through setEnv, which saves each variable's earlier
 * value once. The destructor puts those values back before it stops the service. waitUntil polls a
 * condition while pumping Qt events, and both waitForRequests and waitForEnd are built on it.
 */
#include "support/exam_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

ExamServiceFixture::ExamServiceFixture(exam_service::ExamService::Options options,
                                       bool pointProgram)
    : ExamServiceFixture(std::make_unique<exam_service::ExamService>(std::move(options)), pointProgram)
{
}

ExamServiceFixture::ExamServiceFixture(std::unique_ptr<exam_service::ExamService> service, bool pointProgram)
    : m_service(std::move(service))
{
    // The order matters: m_caFile must be set before pointProgramHere, which puts both it and
    // baseUrl() into the environment.
    m_service->start();
    m_caFile = m_dir.filePath(QStringLiteral("exam-service-ca.pem"));
    m_service->writeCaFile(m_caFile.toStdString());
    if (pointProgram)
        pointProgramHere();
}

ExamServiceFixture::~ExamServiceFixture()
{
    // A variable that was unset before the first setEnv is removed again rather than left set to
    // an empty value.
    for (const auto &[name, value] : m_savedEnv) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
    m_service->stop();
}

QString ExamServiceFixture::baseUrl() const
{
    return QString::fromStdString(m_service->baseUrl());
}

void ExamServiceFixture::setEnv(const char *name, const QString &value)
{
    // Only the first change of a name saves a value. After setEnv("X", "a") and then setEnv("X",
    // "b"), the destructor still restores X as it was before both calls.
    if (!m_savedEnv.count(name))
        m_savedEnv[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                           : std::nullopt;
    qputenv(name, value.toUtf8());
}

void ExamServiceFixture::pointProgramHere()
{
    setEnv("TESSIV_API_BASE", baseUrl());
    setEnv("TESSIV_LOGGER_BASE", baseUrl());
    setEnv("TESSIV_PORTAL_BASE", baseUrl());
    setEnv("TESSIV_CA_FILE", m_caFile);
}

bool ExamServiceFixture::waitForRequests(const std::string &path, size_t count, int timeoutMs)
{
    // requestsTo is asked again on every poll, and a count of 0 holds at once.
    return waitUntil([&] { return m_service->requestsTo(path).size() >= count; }, timeoutMs);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so a condition that already holds returns true
    // even with a timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Up to 20 ms of event handling lets queued signals and replies run. The 1 ms sleep keeps
        // the loop from spinning when no events are waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool waitForEnd(QProcess &process, int timeoutMs)
{
    return waitUntil(
        [&process] {
            // The result of waitForFinished is ignored, and state() alone decides whether the
            // process has ended.
            process.waitForFinished(10);
            return process.state() == QProcess::NotRunning;
        },
        timeoutMs);
}

void leaveOutLeakCheck(QProcessEnvironment &environment)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer takes the last of a flag given twice.
    const QString options =
        environment.value(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS"));
    // The child's own ASAN_OPTIONS is used, or else this process's, and ":detect_leaks=0" is
    // appended so that other flags stay. For example, "halt_on_error=1" becomes
    // "halt_on_error=1:detect_leaks=0", and an empty value becomes just "detect_leaks=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options.isEmpty() ? QStringLiteral("detect_leaks=0") : options + QStringLiteral(":detect_leaks=0"));
#else
    Q_UNUSED(environment);
#endif
}
