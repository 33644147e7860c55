#pragma once
// A local exam service for tests: started in-process on a free loopback port, with its CA
// certificate written to a temporary file, and the program pointed at it through the environment
// (TESSIV_API_BASE, TESSIV_LOGGER_BASE, TESSIV_PORTAL_BASE, TESSIV_CA_FILE; restored when the
// fixture goes). Script answers with service().setAnswer / queueAnswers, read back what arrived
// with service().requestsTo.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "exam_service.h"

// How long a test waits for something the program is sure to do: a reply handled, a page shown, a
// picture taken. Far above the longest any request of the program may run before it gives up
// (60 s), so that a busy machine never runs a wait out; a wait that holds returns at once.
inline constexpr int kPatientWaitMs = 120'000;

class ExamServiceFixture
{
public:
    explicit ExamServiceFixture(exam_service::ExamService::Options options = {},
                                bool pointProgramHere = true);
    // The same for a service built on the exam service (the partner service).
    ExamServiceFixture(std::unique_ptr<exam_service::ExamService> service, bool pointProgramHere);
    ~ExamServiceFixture();
    ExamServiceFixture(const ExamServiceFixture &) = delete;
    ExamServiceFixture &operator=(const ExamServiceFixture &) = delete;

    exam_service::ExamService &service() { return *m_service; }
    QString baseUrl() const;
    QString caFile() const { return m_caFile; }

    // Sets the four environment variables for this service (done by the constructor unless told
    // otherwise); the previous values come back when the fixture goes.
    void pointProgramHere();
    void setEnv(const char *name, const QString &value);

    // Runs the Qt event loop until at least `count` requests to `path` arrived.
    bool waitForRequests(const std::string &path, size_t count, int timeoutMs = kPatientWaitMs);

private:
    std::unique_ptr<exam_service::ExamService> m_service;
    QTemporaryDir m_dir;
    QString m_caFile;
    std::map<std::string, std::optional<QByteArray>> m_savedEnv;
};

// Runs the Qt event loop until `done` holds or the time is up; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kPatientWaitMs);

// Runs the Qt event loop until `process` has ended or the time is up; true when it has ended,
// also when the event loop, not a wait for it, was what noticed the end (QProcess::waitForFinished
// answers false for a process already seen to have ended, as for one still running).
bool waitForEnd(QProcess &process, int timeoutMs = kPatientWaitMs);

// For a child whose end is timed: under AddressSanitizer its leak check of the whole program at
// exit, which takes seconds on a busy machine, is left out, so that the time measured is the
// program's own (every other run of the program still checks for leaks). `environment` is the
// child's, or what is added to this process's for it. Without the sanitizer nothing changes.
void leaveOutLeakCheck(QProcessEnvironment &environment);
