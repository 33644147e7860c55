#pragma once
// The local exam service: an HTTPS server on 127.0.0.1 that speaks the wire form of the maker's
// exam service (form-encoded POSTs, JSON replies with RESULT), keeps every request it receives,
// and answers as it is told per path. Tests use it in-process; scripts/run starts the executable.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_certificates.h"

namespace httplib {
class SSLServer;
}

namespace exam_service {

// Paths of the service that the program uses.
inline constexpr const char *kPathExamStart = "api/app/exam/start";
inline constexpr const char *kPathExamUpdate = "api/app/exam/update";
inline constexpr const char *kPathExamLogUpload = "api/app/exam/log/upload";
inline constexpr const char *kPathExamEnd = "api/app/exam/end";
inline constexpr const char *kPathCrash = "api/app/crash";
inline constexpr const char *kPathUploadLog = "api/upload_log";
inline constexpr const char *kPathVersion = "update/tessiv/osx/version";

// The largest request body the service takes; a larger one is answered 413.
inline constexpr size_t kMaxBodyBytes = 1024 * 1024;

// How one request is answered. The default answer is status 200 with the path's JSON reply.
struct Answer
{
    int status = 200;
    std::optional<nlohmann::json> result;            // RESULT to put in the reply (else the handler's)
    nlohmann::json extra = nlohmann::json::object(); // keys merged into the reply
    std::optional<std::string> rawBody;              // sent as is instead of JSON
    std::string contentType = "application/json";
    int delayMs = 0;                                 // wait before answering
    bool held = false; // wait until held answers are let go (releaseHeld), then as above
    bool dropConnection = false;                     // send headers, then close without the body
    std::map<std::string, std::string> headers;      // extra response header fields
    int dripMs = 0;           // send the body one byte at a time, this many milliseconds apart
    size_t padBytes = 0;      // a JSON reply grows by a "PAD" text of this many bytes
    bool hideLength = false;  // send the body in chunks, without announcing its length

    static Answer withResult(nlohmann::json code, nlohmann::json extraKeys = nlohmann::json::object());
    static Answer raw(int status, std::string body, std::string contentType);
    static Answer dropped();
    static Answer delayed(int ms);
    static Answer dripping(int msPerByte);
    static Answer oversize(size_t padBytes, bool hideLength = false);
    // An answer as the control interface takes it (POST /_control/answer): the fields above as
    // "status", "result", "extra", "body", "contentType", "delayMs", "drop", "headers", "dripMs",
    // "padBytes" and "hideLength".
    static Answer fromJson(const nlohmann::json &j);
};

struct ReceivedRequest
{
    std::string method;
    std::string path;                           // without the leading "/"
    std::map<std::string, std::string> headers; // names in lower case
    std::string rawBody;
    nlohmann::json body; // form bodies decoded into nested values, JSON bodies parsed
    std::chrono::steady_clock::time_point received; // when the whole request had arrived
    std::chrono::system_clock::time_point receivedAt{}; // the wall-clock time, for the report
    std::string header(const std::string &name) const;
};

// Builds a path's standard JSON reply from the request (before the Answer's changes).
using Handler = std::function<nlohmann::json(const ReceivedRequest &)>;
// Builds a path's whole standard answer (a page, a file) from the request; a scripted answer
// for the path takes its place.
using PageHandler = std::function<Answer(const ReceivedRequest &)>;

class ExamService
{
public:
    struct Options
    {
        int port = 0; // 0: any free port
        std::vector<std::string> serverNames{"127.0.0.1", "localhost"};
        std::string certFile; // both set: use these instead of making a certificate
        std::string keyFile;
        // The sign-in's exam rule adds the factory exams to every model's manual exams, as the
        // service of a refurbishing line does (for a program run in factory mode).
        bool factoryExams = false;
    };

    ExamService();
    explicit ExamService(Options options);
    virtual ~ExamService();
    ExamService(const ExamService &) = delete;
    ExamService &operator=(const ExamService &) = delete;

    void start(); // throws std::runtime_error
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const; // "https://127.0.0.1:<port>/"
    const std::string &caPem() const { return m_credentials.caPem; }
    void writeCaFile(const std::string &path) const;

    void setHandler(const std::string &path, Handler handler);
    // Standard handlers that reset() keeps: services built on this one add their paths here.
    void setStandardHandler(const std::string &path, Handler handler);
    void setStandardPage(const std::string &path, PageHandler handler);
    void setAnswer(const std::string &path, Answer answer); // answers every later request
    void queueAnswers(const std::string &path, std::vector<Answer> answers); // used first, once each
    void setVersion(const std::string &version);

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requestsTo(const std::string &path) const;
    // Waits until at least `count` requests to `path` have arrived.
    bool waitForRequests(const std::string &path, size_t count,
                         std::chrono::milliseconds timeout) const;
    void clearRequests();
    void reset(); // forget answers and requests, restore the standard handlers
    // Lets every held answer waiting now go (a held answer that arrives later waits again).
    void releaseHeld();

private:
    void installRoutes();
    void installStandardHandlers();
    std::optional<Answer> takeScriptedAnswer(const std::string &path);
    // Waits `ms`; true when the service began to stop meanwhile.
    bool stoppedWithin(int ms);
    // The count of releases so far, and the wait of an answer held since then: true when the
    // service began to stop before the answer was let go.
    std::uint64_t releases();
    bool stoppedWhileHeld(std::uint64_t releasesBefore);

    Options m_options;
    ServerCredentials m_credentials;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<ReceivedRequest> m_requests;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, Handler> m_extraStandard;
    std::map<std::string, PageHandler> m_pages;
    std::map<std::string, Answer> m_standing;
    std::map<std::string, std::deque<Answer>> m_queued;
    std::string m_version = "1.0.0";

    // Wakes a dripping answer when the service stops, so that stop() never waits for it.
    std::mutex m_stopMutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::uint64_t m_releases = 0; // held answers are let go by a new count
};

} // namespace exam_service
