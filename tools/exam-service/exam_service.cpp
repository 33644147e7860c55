/*
 * Runs a loopback HTTPS test server that records every request it gets and answers it with a
 * scripted or default reply. Each request goes through serve(), which records it under m_mutex and
 * picks an answer: first a queued one, then a standing one, then a page handler's, then a default.
 * It then applies the answer's hold, delay, drop, drip or padding, and builds the body from a raw
 * body, the version text, the report page, info or product pages, or the path's JSON handler
 * merged with the answer's overrides. Routes under /_control/ let other processes read the
 * recorded requests, script answers, reset the service and release held answers. m_stopMutex,
 * m_stopping and the release counter let stop() and releaseHeld() wake handlers that are waiting.
 */
#include "exam_service.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include <httplib.h>

#include "form_decoding.h"
#include "info_pages.h"
#include "product_names.h"
#include "sign_in.h"
#include "report_page.h"

namespace exam_service {

// Builds an answer that keeps the handler's JSON reply but overrides its RESULT with code and
// merges extraKeys over its other keys.
Answer Answer::withResult(nlohmann::json code, nlohmann::json extraKeys)
{
    Answer a;
    a.result = std::move(code);
    a.extra = std::move(extraKeys);
    return a;
}

// The body goes out exactly as given, so serve skips the path's handler and the version, report
// and info pages for it.
Answer Answer::raw(int status, std::string body, std::string contentType)
{
    Answer a;
    a.status = status;
    a.rawBody = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

// serve promises a 1024-byte body and then writes none of it, so the client sees the connection
// close mid-response.
Answer Answer::dropped()
{
    Answer a;
    a.dropConnection = true;
    return a;
}

// serve waits ms before answering, but it answers 503 at once if the service stops during the
// wait.
Answer Answer::delayed(int ms)
{
    Answer a;
    a.delayMs = ms;
    return a;
}

// The body goes out one byte per msPerByte; a 200-byte body at 10 ms takes about 2 s.
Answer Answer::dripping(int msPerByte)
{
    Answer a;
    a.dripMs = msPerByte;
    return a;
}

// Padding is added as a PAD string of padBytes 'x' characters, only to JSON replies and not to raw
// bodies; hideLength sends the body chunked, without a Content-Length.
Answer Answer::oversize(size_t padBytes, bool hideLength)
{
    Answer a;
    a.padBytes = padBytes;
    a.hideLength = hideLength;
    return a;
}

// Missing keys keep their defaults: status 200, content type application/json, no delay, hold,
// drop, drip or padding. "extra" and "headers" are used only when they are objects, and header
// values that are not strings are skipped.
Answer Answer::fromJson(const nlohmann::json &j)
{
    Answer a;
    a.status = j.value("status", 200);
    if (j.contains("result"))
        a.result = j.at("result");
    if (j.contains("extra") && j.at("extra").is_object())
        a.extra = j.at("extra");
    if (j.contains("body"))
        a.rawBody = j.at("body").get<std::string>();
    a.contentType = j.value("contentType", std::string("application/json"));
    a.delayMs = j.value("delayMs", 0);
    a.held = j.value("held", false);
    a.dropConnection = j.value("drop", false);
    a.dripMs = j.value("dripMs", 0);
    a.padBytes = j.value("padBytes", size_t(0));
    a.hideLength = j.value("hideLength", false);
    if (j.contains("headers") && j.at("headers").is_object())
        for (const auto &[name, value] : j.at("headers").items())
            if (value.is_string())
                a.headers[name] = value.get<std::string>();
    return a;
}

// serve stores header names lowercased, so lowering the name here makes the lookup
// case-insensitive; an absent header gives an empty string.
std::string ReceivedRequest::header(const std::string &name) const
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto it = headers.find(lower);
    return it == headers.end() ? std::string() : it->second;
}

ExamService::ExamService() : ExamService(Options{}) {}

ExamService::ExamService(Options options) : m_options(std::move(options))
{
    installStandardHandlers();
}

ExamService::~ExamService()
{
    stop();
}

// Assignment order matters: every standard path first answers RESULT 0, then exam start and crash
// get their own handlers, and last the handlers registered through setStandardHandler are laid
// over these, so they survive reset().
void ExamService::installStandardHandlers()
{
    m_handlers.clear();
    const Handler ok = [](const ReceivedRequest &) { return nlohmann::json{{"RESULT", 0}}; };
    for (const char *path : {kPathExamStart, kPathExamUpdate, kPathExamLogUpload, kPathExamEnd,
                             kPathCrash, kPathUploadLog})
        m_handlers[path] = ok;
    m_handlers[kPathExamStart] = signInHandler(m_options.factoryExams);
    m_handlers[kPathCrash] = crashOrFeedbackHandler();
    for (const auto &[path, handler] : m_extraStandard)
        m_handlers[path] = handler;
}

// Does nothing while a server exists. Credentials come from the cert and key files when both are
// named, and are otherwise generated for the server names. A port of zero or less binds any free
// port. The loop waits up to about 1 s (500 × 2 ms) for the listener and does not throw if it is
// still not running.
void ExamService::start()
{
    if (m_server)
        return;
    {
        // Clearing the flag lets delays and holds run normally again after an earlier stop.
        std::lock_guard lock(m_stopMutex);
        m_stopped = false;
    }
    m_credentials = (!m_options.certFile.empty() && !m_options.keyFile.empty())
        ? loadServerCredentials(m_options.certFile, m_options.keyFile)
        : makeServerCredentials(m_options.serverNames);
    m_server = std::make_unique<httplib::SSLServer>(m_credentials.serverCertificate.get(),
                                                    m_credentials.serverKey.get());
    if (!m_server->is_valid())
        throw std::runtime_error("the HTTPS server could not be set up");
    // Headers and body go out as two writes; without TCP_NODELAY the body waits for the client's
    // delayed ACK, about 40 ms a request.
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(kMaxBodyBytes);
    installRoutes();
    if (m_options.port > 0) {
        if (!m_server->bind_to_port("127.0.0.1", m_options.port))
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(m_options.port));
        m_port = m_options.port;
    } else {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // The listener runs on its own thread, which captures this; stop() joins it before the server
    // is destroyed.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The stop flag is set and waiters are woken before the listener stops, so handler threads caught
// in a held, delayed or dripping answer return before the thread is joined.
void ExamService::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // Releasing the server lets start() run again; the credentials are kept until the next start
    // replaces them.
    m_server.reset();
}

std::string ExamService::baseUrl() const
{
    // The URL ends in a slash, and the port is whatever the last start() bound.
    return "https://127.0.0.1:" + std::to_string(m_port) + "/";
}

void ExamService::writeCaFile(const std::string &path) const
{
    // Writes the CA certificate in PEM form so that clients can verify the server's certificate; a
    // failed write throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << m_credentials.caPem;
    if (!out)
        throw std::runtime_error("cannot write the CA file " + path);
}

// reset() rebuilds the handler table, so a handler set here lasts only until the next reset.
void ExamService::setHandler(const std::string &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void ExamService::setStandardHandler(const std::string &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // Remembering the handler in m_extraStandard is what lets installStandardHandlers reinstall it
    // after a reset.
    m_extraStandard[path] = handler;
    m_handlers[path] = std::move(handler);
}

void ExamService::setStandardPage(const std::string &path, PageHandler handler)
{
    std::lock_guard lock(m_mutex);
    // reset() does not clear m_pages, so page handlers last for the life of the service.
    m_pages[path] = std::move(handler);
}

void ExamService::setAnswer(const std::string &path, Answer answer)
{
    std::lock_guard lock(m_mutex);
    // A standing answer repeats for every request to the path until reset; queued answers for the
    // same path are used first.
    m_standing[path] = std::move(answer);
}

void ExamService::queueAnswers(const std::string &path, std::vector<Answer> answers)
{
    std::lock_guard lock(m_mutex);
    // Answers are appended after any still queued, and each one is used by exactly one request, in
    // order.
    auto &queue = m_queued[path];
    for (Answer &a : answers)
        queue.push_back(std::move(a));
}

void ExamService::setVersion(const std::string &version)
{
    std::lock_guard lock(m_mutex);
    // This text is served at kPathVersion; reset() sets it back to "1.0.0".
    m_version = version;
}

std::vector<ReceivedRequest> ExamService::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy so that callers can read it while requests keep arriving.
    return m_requests;
}

std::vector<ReceivedRequest> ExamService::requestsTo(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ReceivedRequest> out;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [&](const ReceivedRequest &r) { return r.path == path; });
    return out;
}

bool ExamService::waitForRequests(const std::string &path, size_t count,
                                  std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Requests recorded before the call also count, and a count of 0 is met at once. The wait
    // wakes on m_arrived after each recorded request and returns false if timeout runs out first.
    return m_arrived.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                 [&](const ReceivedRequest &r) {
                                                     return r.path == path;
                                                 }))
            >= count;
    });
}

void ExamService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Page handlers, handlers from setStandardHandler and the release counter are kept.
void ExamService::reset()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_standing.clear();
    m_queued.clear();
    m_version = "1.0.0";
    installStandardHandlers();
}

bool ExamService::stoppedWithin(int ms)
{
    std::unique_lock lock(m_stopMutex);
    // Also serves as a sleep that stop() can cut short: true as soon as the service stops, false
    // after ms elapse.
    return m_stopping.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; });
}

std::uint64_t ExamService::releases()
{
    std::lock_guard lock(m_stopMutex);
    return m_releases;
}

bool ExamService::stoppedWhileHeld(std::uint64_t releasesBefore)
{
    std::unique_lock lock(m_stopMutex);
    // Waits without a time limit. For example, with releasesBefore at 3, the next releaseHeld
    // raises the count to 4 and this returns false, so the answer goes out.
    m_stopping.wait(lock, [&] { return m_stopped || m_releases > releasesBefore; });
    return m_stopped;
}

void ExamService::releaseHeld()
{
    {
        std::lock_guard lock(m_stopMutex);
        // A counter rather than a flag frees every request held at this moment; requests that
        // arrive later compare against the new count and wait for the next release.
        ++m_releases;
    }
    m_stopping.notify_all();
}

// The caller must hold m_mutex. An empty or absent queue falls back to a copy of the standing
// answer.
std::optional<Answer> ExamService::takeScriptedAnswer(const std::string &path)
{
    auto q = m_queued.find(path);
    if (q != m_queued.end() && !q->second.empty()) {
        Answer a = std::move(q->second.front());
        q->second.pop_front();
        return a;
    }
    const auto s = m_standing.find(path);
    return s == m_standing.end() ? std::nullopt : std::optional<Answer>(s->second);
}

void ExamService::installRoutes()
{
    // Control interface for scripts and tests in other processes.
    m_server->Get("/_control/requests", [this](const httplib::Request &, httplib::Response &res) {
        nlohmann::json list = nlohmann::json::array();
        for (const ReceivedRequest &r : requests())
            list.push_back({{"method", r.method}, {"path", r.path}, {"headers", r.headers},
                            {"body", r.body}});
        res.set_content(list.dump(), "application/json");
    });
    m_server->Post("/_control/answer", [this](const httplib::Request &req, httplib::Response &res) {
        // Parsing without exceptions turns invalid JSON into a discarded value, which is not an
        // object and so gets a 400.
        const nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
        if (!j.is_object() || !j.contains("path")) {
            res.status = 400;
            return;
        }
        // Paths here are compared with the recorded path, which serve stores without its leading
        // slash.
        const std::string path = j.at("path").get<std::string>();
        // An "answers" array is queued; otherwise "answer" becomes the standing answer, and when
        // it is missing a default Answer stands.
        if (j.contains("answers")) {
            std::vector<Answer> answers;
            for (const auto &a : j.at("answers"))
                answers.push_back(Answer::fromJson(a));
            queueAnswers(path, std::move(answers));
        } else {
            setAnswer(path, Answer::fromJson(j.value("answer", nlohmann::json::object())));
        }
        res.set_content("{}", "application/json");
    });
    // Reset takes no body: a request without one (no length, not chunked) is answered at once
    // instead of the library waiting for a body to the end of the connection.
    m_server->Post("/_control/reset", [this](const httplib::Request &req, httplib::Response &res,
                                              const httplib::ContentReader &reader) {
        // Any body that was sent is read and thrown away before answering.
        if (req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding") == "chunked")
            reader([](const char *, size_t) { return true; });
        reset();
        res.set_content("{}", "application/json");
    });

    // Lets the held answers go; it takes no body, as reset.
    m_server->Post("/_control/release", [this](const httplib::Request &req, httplib::Response &res,
                                                const httplib::ContentReader &reader) {
        if (req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding") == "chunked")
            reader([](const char *, size_t) { return true; });
        releaseHeld();
        res.set_content("{}", "application/json");
    });

    // Shared by the GET and POST routes; body is the request body already read in full.
    const auto serve = [this](const httplib::Request &req, httplib::Response &res, const std::string &body) {
        ReceivedRequest rec;
        rec.received = std::chrono::steady_clock::now();
        rec.receivedAt = std::chrono::system_clock::now();
        rec.method = req.method;
        // The leading slash is dropped, so "/" is recorded as an empty path.
        rec.path = req.path.size() > 1 ? req.path.substr(1) : std::string();
        for (const auto &[name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            rec.headers[lower] = value;
        }
        rec.rawBody = body;
        const std::string type = req.get_header_value("Content-Type");
        // A JSON content type is parsed, with invalid JSON stored as a discarded value; any other
        // body is decoded as a form.
        if (type.rfind("application/json", 0) == 0)
            rec.body = nlohmann::json::parse(body, nullptr, false);
        else
            rec.body = decodeForm(body);

        // Read before the request is recorded: a release that follows the request's arrival lets
        // its answer go, however soon it comes.
        const std::uint64_t releasesBefore = releases();
        std::optional<Answer> scripted;
        Handler handler;
        PageHandler page;
        std::string version;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(rec);
            scripted = takeScriptedAnswer(rec.path);
            const auto h = m_handlers.find(rec.path);
            if (h != m_handlers.end())
                handler = h->second;
            const auto p = m_pages.find(rec.path);
            if (p != m_pages.end())
                page = p->second;
            version = m_version;
        }
        m_arrived.notify_all();
        // Order of precedence: a scripted answer, then the page handler's answer, then a default
        // Answer.
        const Answer answer = scripted ? *scripted : page ? page(rec) : Answer{};

        // A late answer waits for its time unless the service stops first: a stop answers nothing
        // more and holds up for no pending answer.
        if ((answer.held && stoppedWhileHeld(releasesBefore))
            || (answer.delayMs > 0 && stoppedWithin(answer.delayMs))) {
            // The service is stopping, so the answer is abandoned with a 503.
            res.status = 503;
            return;
        }
        res.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            res.set_header(name, value);
        if (answer.dropConnection) {
            // Promise a body, then fail to write it: the client sees the connection close.
            res.set_content_provider(1024, "application/json",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        // A plain body is sent unless the answer drips or hides its length; when both are set,
        // dripping wins.
        const auto send = [this, &res, &answer](std::string body, const std::string &type) {
            if (answer.dripMs <= 0 && !answer.hideLength) {
                res.set_content(std::move(body), type);
                return;
            }
            // The body is shared with the provider because the provider runs after serve has
            // returned.
            const auto shared = std::make_shared<const std::string>(std::move(body));
            if (answer.dripMs > 0) {
                // One byte at a time: the client's transfer never stalls long enough for a
                // time-out that starts again with every byte.
                res.set_content_provider(shared->size(), type,
                                         [this, shared, ms = answer.dripMs](size_t offset, size_t, httplib::DataSink &sink) {
                                             // Returns false when the service stops or the write
                                             // fails, which ends the transfer.
                                             return !stoppedWithin(ms) && sink.write(shared->data() + offset, 1);
                                         });
                return;
            }
            // Sends the body in chunks of up to 64 KiB, so a 150 KiB body goes out as 64, 64 and
            // 22 KiB before done().
            res.set_chunked_content_provider(type, [shared](size_t offset, httplib::DataSink &sink) {
                const size_t length = std::min<size_t>(64 * 1024, shared->size() - offset);
                if (length == 0) {
                    sink.done();
                    return true;
                }
                return sink.write(shared->data() + offset, length);
            });
        };
        // A raw body overrides everything below, including the version, report, pages and padding.
        if (answer.rawBody) {
            send(*answer.rawBody, answer.contentType);
            return;
        }
        if (rec.path == kPathVersion) {
            send(version, "text/plain");
            return;
        }
        if (rec.path == kPathReportPage) {
            const auto param = [&req](const char *key) {
                return req.has_param(key) ? req.get_param_value(key) : std::string();
            };
            // The report draws on the token, imei and locale query parameters and on all recorded
            // requests, this one included.
            send(renderReportPage(gatherReport(param("token"), param("imei"), param("locale"), requests())),
                 "text/html; charset=utf-8");
            return;
        }
        // Only GET requests are tried against the info and product-name pages; any other request
        // falls through to the JSON handler.
        if (req.method == "GET") {
            if (std::optional<std::string> html = renderInfoPage(rec.path, req.params)) {
                send(*html, "text/html; charset=utf-8");
                return;
            }
            if (std::optional<std::string> xml = renderProductName(rec.path, req.params)) {
                send(*xml, "text/xml; charset=utf-8");
                return;
            }
        }
        // A missing handler or a reply that is not an object becomes RESULT 0, so the overrides
        // below always have an object to merge into.
        nlohmann::json reply = handler ? handler(rec) : nlohmann::json{{"RESULT", 0}};
        if (!reply.is_object())
            reply = nlohmann::json{{"RESULT", 0}};
        if (answer.result)
            reply["RESULT"] = *answer.result;
        // Extra keys overwrite any same-named keys from the handler.
        for (const auto &[key, value] : answer.extra.items())
            reply[key] = value;
        if (answer.padBytes > 0)
            reply["PAD"] = std::string(answer.padBytes, 'x');
        send(reply.dump(), answer.contentType);
    };
    // Bodies are read here rather than by the HTTP library, which refuses form bodies above 8 KiB;
    // anything above kMaxBodyBytes is answered 413 by the library's payload limit.
    m_server->Post(R"(/(?!_control/).*)",
                   [serve](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                       // Collects the body piece by piece; once it grows past kMaxBodyBytes the
                       // callback returns false, the read stops and the request gets a 413.
                       std::string body;
                       const bool whole = reader([&body](const char *data, size_t length) {
                           body.append(data, length);
                           return body.size() <= kMaxBodyBytes;
                       });
                       if (!whole) {
                           res.status = 413;
                           return;
                       }
                       serve(req, res, body);
                   });
    // GET requests reuse serve, passing the body the library has already read.
    m_server->Get(R"(/(?!_control/).*)",
                  [serve](const httplib::Request &req, httplib::Response &res) { serve(req, res, req.body); });
}

} // namespace exam_service
