#pragma once
// The one road to the maker's exam service. Numbered requests are form-encoded POSTs to the
// service's base address plus the type's path; the general request (the log upload) is a JSON
// POST to a full URL. Every request gets a fresh HTTP client, which lives on the main thread unless
// the calling thread keeps its own requests; the reply, or {RESULT: -100} for any failure of
// transport or answer, reaches the caller on the main thread. A request's time-out is a
// deadline for its whole reply, and a reply body above ReplyLimits::kMaxBodyBytes is refused.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// How an answer was judged: accepted (with a reply, or an invalid QVariant for an empty body) or
// failed with an error text.
struct ApiOutcome
{
    bool ok = false;
    QVariant reply;
    QString error;
};

class CustomAPI
{
public:
    // reply: the JSON value of the answer (QVariantMap or QVariantList), an invalid QVariant for
    // an empty body, or the failure reply. identifier: the caller's, handed back unchanged.
    using ReplyHandler = std::function<void(const QVariant &reply, const QVariant &identifier)>;

    // Numbered request. `method` names a slot or Q_INVOKABLE of `target` taking (QVariant reply,
    // QVariant identifier) or (QVariant reply); a target without it gets nothing. Type 12 blocks the
    // calling thread until done; every other type returns at once.
    static void postToServerWithType(uint type, const QVariantMap &parameters, const char *method,
                                     QObject *target, const QVariant &identifier = {});
    // The same with a function called in the target's context (nothing when target is null or
    // destroyed before the reply). Every reply goes to the main thread; one that gets there once
    // the program's end has begun reaches nobody.
    static void postToServerWithType(uint type, const QVariantMap &parameters, QObject *target,
                                     ReplyHandler handler, const QVariant &identifier = {});

    // General request (general type 1: the log upload), a JSON body; returns at once.
    static void postToServerWithGeneralType(uint generalType, const QVariantMap &parameters,
                                            const char *method, QObject *target,
                                            const QVariant &identifier = {});
    static void postToServerWithGeneralType(uint generalType, const QVariantMap &parameters,
                                            QObject *target, ReplyHandler handler,
                                            const QVariant &identifier = {});

    // Form-encoded POST to the trade-in partner's recycle-data path; same reply rules, no request
    // number and no log lines.
    static void postToGetExteriorTestWebView(const QVariantMap &parameters, QObject *target,
                                             ReplyHandler handler, const QVariant &identifier = {});

    // Makes the calling thread, which runs its own event loop until it ends, the home of the
    // asynchronous requests it starts: their client is made, does its TLS handshake and transfer,
    // reads the answer and is destroyed on that thread; only the reply goes to the main thread.
    // Requests still out when the thread ends go with it, unanswered. Other threads hand their
    // requests to the main thread.
    static void keepRequestsOnThisThread();

    // A new HTTP client object with the layer's settings, owned by the caller.
    static QNetworkAccessManager *initSessMgr();
    // The next request number (1 for the first request of a run).
    static quint64 getAPIIndex();

    // {RESULT: -100}
    static QVariantMap failureReply();

    // Judges a finished reply: status 2xx, content type "application/json", "text/json" or
    // "text/javascript", body a JSON object or array; an empty body (or one space) is accepted
    // with no reply. Used by the asynchronous and the blocking requests alike.
    static ApiOutcome evaluate(QNetworkReply *reply);
    // The body part of that judgement: the JSON value of an answer's body.
    static ApiOutcome replyFromBody(const QByteArray &body);

    // The blocking POST: form-encoded body, the client's settings and time-out; waits on the
    // calling thread at most the time-out plus a small margin.
    static ApiOutcome postSync(const QString &url, const QVariantMap &parameters);

    // Default headers.
    static QString acceptLanguage();
    static QString userAgent();
    static QString partnerRecycleDataURL();

    // Time-outs in milliseconds (deadlines for the whole reply): 10 s for numbered requests, 60 s
    // for the general one. Tests may shorten them; 0 restores the defaults.
    static int numberedTimeoutMs();
    static int generalTimeoutMs();
    static void setTimeoutsForTesting(int numberedMs, int generalMs);

    static constexpr int kDefaultNumberedTimeoutMs = 10'000;
    static constexpr int kDefaultGeneralTimeoutMs = 60'000;
};
