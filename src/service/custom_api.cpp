/*
 * Posts requests to the exam service and to the partner endpoint, each on a network client of its
 * own. Numbered posts get a running number, a form-encoded body and log lines, and the crash-log
 * type is sent synchronously on a worker thread. General posts send a JSON body, and neither they
 * nor the partner post are logged. Each finished reply is turned into an ApiOutcome by evaluate
 * and handed to the caller's handler through the main thread's event queue, with a failure reply
 * in place of any error. A handler is either a callable or a method of the target found by name.
 * Shared state is the request counter, the timeout overrides and each thread's own request home.
 */
#include "service/custom_api.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <memory>

#include "app/program_end.h"
#include "platform/host.h"
#include "service/form_encoding.h"
#include "service/quenvo_log_sender.h"
#include "service/quenvo_server_util.h"
#include "service/reply_limits.h"
#include "service/requests_under_way.h"
#include "service/service_config.h"

namespace {

// Pre-incremented by getAPIIndex, so the first request is number 1.
std::atomic<quint64> g_requestCounter{0};
// Zero or a negative value means the default constant applies; setTimeoutsForTesting writes these.
std::atomic<int> g_numberedTimeoutMs{0};
std::atomic<int> g_generalTimeoutMs{0};

const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonType = QByteArrayLiteral("application/json");

void log(const QString &line)
{
    QuenvoLogSender::sharedInstance().addLog(line, 1u);
}

QNetworkRequest makeRequest(const QUrl &url, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    // Every request uses the service's SSL setup, the user's languages and the ASCII user agent.
    // It always goes to the network, never the cache.
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept-Language", CustomAPI::acceptLanguage().toUtf8());
    request.setRawHeader("User-Agent", CustomAPI::userAgent().toLatin1());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    return request;
}

ApiOutcome failure(const QString &error)
{
    return ApiOutcome{false, QVariant(), error};
}

bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object no thread counts as the main thread.
    return app && QThread::currentThread() == app->thread();
}

// Hands the reply to the caller on the main thread, always through the event queue; a reply that
// reaches the main thread once the program's end has begun reaches nobody.
void deliver(const QPointer<QObject> &target, bool hadTarget, const CustomAPI::ReplyHandler &handler,
             const QVariant &reply, const QVariant &identifier)
{
    // A request posted without a target never delivers. One whose target was destroyed before the
    // reply also does not.
    if (!handler || !hadTarget || !target)
        return;
    // Queued on the application object, so the handler runs on the main thread, even when already
    // there. The target is checked again because it can be destroyed while the call waits in the
    // queue.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        ProgramEnd::unlessEnding([target, handler, reply, identifier] {
            if (target)
                handler(reply, identifier);
        }),
        Qt::QueuedConnection);
}

// The parent of the HTTP clients of a thread that keeps its own requests (see
// CustomAPI::keepRequestsOnThisThread); null on every other thread.
thread_local QObject *t_requestHome = nullptr;

// Starts a POST and calls `done` on the thread that holds its client: the calling thread when it
// keeps its own requests, else the main thread.
void startAsync(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                int timeoutMs, std::function<void(const ApiOutcome &)> done)
{
    // Captured by value so the whole start can be moved into a queued call. The manager's parent
    // is the thread's home, or none on the main thread.
    auto start = [url, body, contentType, timeoutMs, done = std::move(done)](QObject *home) {
        QNetworkAccessManager *manager = CustomAPI::initSessMgr();
        manager->setParent(home);
        QNetworkReply *reply = manager->post(makeRequest(url, contentType), body);
        ReplyLimits::arm(reply, timeoutMs);
        // The manager is the connection's context, so the slot never runs after the manager is
        // gone. The outcome is taken before both objects are scheduled for deletion.
        QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, done] {
            const ApiOutcome outcome = CustomAPI::evaluate(reply);
            reply->deleteLater();
            manager->deleteLater();
            done(outcome);
        });
    };
    // A thread that keeps its own requests starts at once, as does the main thread. Any other
    // thread hands the start to the main thread's queue.
    if (t_requestHome)
        start(t_requestHome);
    else if (onMainThread())
        start(nullptr);
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [start = std::move(start)] { start(nullptr); },
            Qt::QueuedConnection);
}

void postNumbered(uint type, const QVariantMap &parameters, QObject *target,
                  CustomAPI::ReplyHandler handler, const QVariant &identifier)
{
    // Taken before anything else, so the number in the "Calling" line matches the success or
    // failure line.
    const quint64 number = CustomAPI::getAPIIndex();
    const QString path = QuenvoServerUtil::serverAPIURL(type, QuenvoServerUtil::kAppTypeStart, 1, 1);
    const QString url = ServiceConfig::apiBase() + path;
    const QString callingLine = QStringLiteral("Calling API (%1): %2\nparam: %3")
                                    .arg(number)
                                    .arg(url, FormEncoding::describe(parameters));
    const QPointer<QObject> guard(target);
    const bool hadTarget = target != nullptr;
    // On failure the handler gets the RESULT -100 map instead of nothing. On success the reply may
    // be an invalid QVariant when the body was empty.
    auto finish = [number, guard, hadTarget, handler, identifier](const ApiOutcome &outcome) {
        if (outcome.ok) {
            log(QStringLiteral("API succeeded (%1): %2")
                    .arg(number)
                    .arg(FormEncoding::describe(outcome.reply)));
            deliver(guard, hadTarget, handler, outcome.reply, identifier);
        } else {
            log(QStringLiteral("API failed (%1): %2").arg(number).arg(outcome.error));
            deliver(guard, hadTarget, handler, CustomAPI::failureReply(), identifier);
        }
    };
    // Blocks for up to the numbered timeout plus 2 seconds. Here the "Calling" line is logged
    // after the result line, and the handler is still reached through the queue.
    if (type == ServerAPITypeCrashLog) {
        finish(CustomAPI::postSync(url, parameters));
        log(callingLine);
        return;
    }
    startAsync(QUrl(url), FormEncoding::encode(parameters), kFormType,
               CustomAPI::numberedTimeoutMs(), std::move(finish));
    log(callingLine);
}

void postUnnumbered(const QString &url, const QByteArray &body, const QByteArray &contentType,
                    int timeoutMs, QObject *target, CustomAPI::ReplyHandler handler,
                    const QVariant &identifier)
{
    const QPointer<QObject> guard(target);
    const bool hadTarget = target != nullptr;
    startAsync(QUrl(url), body, contentType, timeoutMs,
               [guard, hadTarget, handler, identifier](const ApiOutcome &outcome) {
                   // Unnumbered posts log nothing and differ from postNumbered only in the body,
                   // type and timeout they are given.
                   deliver(guard, hadTarget, handler,
                           outcome.ok ? outcome.reply : QVariant(CustomAPI::failureReply()),
                           identifier);
               });
}

// Only overloads whose parameters are all QVariant qualify, and the first one in meta-object order
// wins. An invalid QMetaMethod means there was no match.
QMetaMethod findReplyMethod(const QMetaObject *meta, const QByteArray &name, int argumentCount)
{
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() != name || m.parameterCount() != argumentCount)
            continue;
        bool allVariants = true;
        for (int p = 0; p < argumentCount; ++p)
            allVariants = allVariants && m.parameterType(p) == QMetaType::QVariant;
        if (allVariants)
            return m;
    }
    return QMetaMethod();
}

} // namespace

namespace {

// An empty handler, from no target, no name or no matching method, makes deliver drop the reply.
// The method is looked up once, at post time.
CustomAPI::ReplyHandler methodHandler(QObject *target, const char *method)
{
    if (!target || !method || !*method)
        return {};
    const QMetaObject *meta = target->metaObject();
    const QByteArray name(method);
    const QMetaMethod two = findReplyMethod(meta, name, 2);
    const QMetaMethod one = findReplyMethod(meta, name, 1);
    if (!two.isValid() && !one.isValid())
        return {};
    const QPointer<QObject> guard(target);
    return [guard, two, one](const QVariant &reply, const QVariant &identifier) {
        if (!guard)
            return;
        // The two-argument form is used when an identifier was given. Otherwise the one-argument
        // form is used, or failing that the two-argument form with an invalid identifier. Example:
        // with only a one-argument method, a valid identifier is dropped.
        if (identifier.isValid() && two.isValid())
            two.invoke(guard.data(), Qt::DirectConnection, Q_ARG(QVariant, reply),
                       Q_ARG(QVariant, identifier));
        else if (one.isValid())
            one.invoke(guard.data(), Qt::DirectConnection, Q_ARG(QVariant, reply));
        else
            two.invoke(guard.data(), Qt::DirectConnection, Q_ARG(QVariant, reply),
                       Q_ARG(QVariant, QVariant()));
    };
}

} // namespace

void CustomAPI::postToServerWithType(uint type, const QVariantMap &parameters, const char *method,
                                     QObject *target, const QVariant &identifier)
{
    postNumbered(type, parameters, target, methodHandler(target, method), identifier);
}

void CustomAPI::postToServerWithType(uint type, const QVariantMap &parameters, QObject *target,
                                     ReplyHandler handler, const QVariant &identifier)
{
    postNumbered(type, parameters, target, std::move(handler), identifier);
}

void CustomAPI::postToServerWithGeneralType(uint generalType, const QVariantMap &parameters,
                                            const char *method, QObject *target,
                                            const QVariant &identifier)
{
    postToServerWithGeneralType(generalType, parameters, target, methodHandler(target, method),
                                identifier);
}

void CustomAPI::postToServerWithGeneralType(uint generalType, const QVariantMap &parameters,
                                            QObject *target, ReplyHandler handler,
                                            const QVariant &identifier)
{
    const QString url = QuenvoServerUtil::serverGeneralAPIURL(generalType, 1, 1);
    // Compact JSON body, held to the general timeout rather than the numbered one.
    const QByteArray body = QJsonDocument(QJsonObject::fromVariantMap(parameters))
                                .toJson(QJsonDocument::Compact);
    postUnnumbered(url, body, kJsonType, generalTimeoutMs(), target, std::move(handler),
                   identifier);
}

QString CustomAPI::partnerRecycleDataURL()
{
    return QStringLiteral("https://dev.tradein-partner.example/app/notebook/post/recycle/data");
}

void CustomAPI::postToGetExteriorTestWebView(const QVariantMap &parameters, QObject *target,
                                             ReplyHandler handler, const QVariant &identifier)
{
    // Form-encoded like numbered posts and held to their timeout, but without a number or log
    // lines.
    postUnnumbered(partnerRecycleDataURL(), FormEncoding::encode(parameters), kFormType,
                   numberedTimeoutMs(), target, std::move(handler), identifier);
}

void CustomAPI::keepRequestsOnThisThread()
{
    // A second call on the same thread keeps the first home.
    if (t_requestHome)
        return;
    // Has no parent; it lives until the thread's finished signal schedules its deletion.
    QObject *home = new QObject;
    t_requestHome = home;
    // Emitted on the ending thread itself, whose deferred deletions follow: the clients still out
    // go with it, on their own thread.
    QObject::connect(QThread::currentThread(), &QThread::finished, home,
                     [home] {
                         // Cleared at once, so a request made after this point on the ending
                         // thread no longer counts as kept by it.
                         t_requestHome = nullptr;
                         home->deleteLater();
                     },
                     Qt::DirectConnection);
}

QNetworkAccessManager *CustomAPI::initSessMgr()
{
    QNetworkAccessManager *manager = RequestsUnderWay::newClient();
    // Follows redirects, but under Qt's policy not from HTTPS to HTTP.
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return manager;
}

quint64 CustomAPI::getAPIIndex()
{
    // Atomic, so numbers are unique across threads for the life of the process.
    return ++g_requestCounter;
}

QVariantMap CustomAPI::failureReply()
{
    // The same -100 that resultCodeOrFailure gives for an unusable answer.
    return QVariantMap{{QStringLiteral("RESULT"), -100}};
}

ApiOutcome CustomAPI::evaluate(QNetworkReply *reply)
{
    // A stop for a limit is checked first, so the text names the limit rather than the network
    // error that the stop caused.
    switch (ReplyLimits::stopOf(reply)) {
    case ReplyLimits::Stop::Deadline:
        return failure(QStringLiteral("Request failed: no whole answer within %1 ms")
                           .arg(ReplyLimits::timeoutMsOf(reply)));
    case ReplyLimits::Stop::TooLarge:
        return failure(QStringLiteral("Request failed: the answer is larger than %1 bytes")
                           .arg(ReplyLimits::maxBodyBytesOf(reply)));
    case ReplyLimits::Stop::None:
        break;
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, such as a refused connection, and Qt's error text is
    // used.
    if (!statusAttribute.isValid())
        return failure(reply->errorString());
    const int status = statusAttribute.toInt();
    if (status < 200 || status > 299)
        return failure(QStringLiteral("Request failed: %1 (%2)")
                           .arg(status)
                           .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                    .toString()));
    // A 2xx answer can still carry a network error, for example when it ended early.
    if (reply->error() != QNetworkReply::NoError)
        return failure(reply->errorString());
    const QByteArray body = reply->readAll();
    // An empty body or a single space counts as success with no reply value, before the content
    // type is checked.
    if (body.isEmpty() || body == " ")
        return ApiOutcome{true, QVariant(), QString()};
    // Parameters are removed and case is ignored: "Application/JSON; charset=utf-8" becomes
    // "application/json".
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader)
                                    .toString()
                                    .section(QLatin1Char(';'), 0, 0)
                                    .trimmed()
                                    .toLower();
    static const QStringList accepted{QStringLiteral("application/json"),
                                      QStringLiteral("text/json"),
                                      QStringLiteral("text/javascript")};
    if (!accepted.contains(contentType))
        return failure(QStringLiteral("Request failed: unacceptable content-type: %1")
                           .arg(contentType.isEmpty() ? QStringLiteral("(none)") : contentType));
    return replyFromBody(body);
}

ApiOutcome CustomAPI::replyFromBody(const QByteArray &body)
{
    // Checked again because replyFromBody can be called directly, without evaluate.
    if (body.isEmpty() || body == " ")
        return ApiOutcome{true, QVariant(), QString()};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (document.isNull())
        return failure(QStringLiteral("The answer is not JSON: %1").arg(parseError.errorString()));
    // An object becomes a map and an array becomes a list: "[1,2]" gives a list of two numbers.
    return ApiOutcome{true,
                      document.isObject() ? QVariant(document.object().toVariantMap())
                                          : QVariant(document.array().toVariantList()),
                      QString()};
}

ApiOutcome CustomAPI::postSync(const QString &url, const QVariantMap &parameters)
{
    const QUrl target(url);
    // A relative address such as "api/x" has no scheme or host and is refused before any thread
    // starts.
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty())
        return failure(QStringLiteral("The request cannot be built: bad URL %1").arg(url));
    const int timeoutMs = numberedTimeoutMs();
    const QByteArray body = FormEncoding::encode(parameters);
    // Shared so the worker can still write it safely after a timed-out caller has returned.
    auto outcome = std::make_shared<ApiOutcome>();
    // The request runs on a thread of its own with its own event loop, so the caller (the main
    // thread, in the crash path) blocks without being needed for the transfer.
    QThread *worker = QThread::create([target, timeoutMs, body, outcome] {
        // The client and its event loop live on the worker's stack, so the transfer never needs
        // the caller's event loop.
        QNetworkAccessManager manager;
        QEventLoop loop;
        QNetworkReply *reply = manager.post(makeRequest(target, kFormType), body);
        ReplyLimits::arm(reply, timeoutMs);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        *outcome = evaluate(reply);
        // Deleted while the client that made it still exists.
        delete reply;
    });
    RequestsUnderWay::noteRequestThread(worker);
    worker->start();
    // Example: a 15000 ms limit waits up to 17000 ms. The reply's own 15000 ms deadline is meant
    // to end the transfer first.
    if (!worker->wait(QDeadlineTimer(timeoutMs + 2000))) {
        // The transfer ends by its own deadline; the thread object goes when it has.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        return failure(QStringLiteral("The request timed out."));
    }
    // The thread has finished here, so it can be deleted directly.
    delete worker;
    return *outcome;
}

QString CustomAPI::acceptLanguage()
{
    QStringList parts;
    const QStringList languages = platform::host().preferredLanguages();
    // At most six languages, weighted 1, 0.9 and down to 0.5. Example: "de" and "en" give "de;q=1,
    // en;q=0.9".
    for (int i = 0; i < languages.size() && i < 6; ++i) {
        const int tenths = 10 - i;
        const QString q = tenths == 10 ? QStringLiteral("1")
                                       : QStringLiteral("0.%1").arg(tenths);
        parts.append(QStringLiteral("%1;q=%2").arg(languages.at(i), q));
    }
    return parts.join(QStringLiteral(", "));
}

QString CustomAPI::userAgent()
{
    const platform::Host &host = platform::host();
    QString executable = host.executableName();
    // The bundle identifier stands in when there is no executable name, and the bundle version
    // when there is no short version.
    if (executable.isEmpty())
        executable = host.bundleIdentifier();
    QString version = host.bundleShortVersion();
    if (version.isEmpty())
        version = host.bundleVersion();
    const QString text = QStringLiteral("%1/%2 (Mac OS X %3)")
                             .arg(executable, version, host.osVersionString());
    // Latin transliteration by decomposition, then anything outside ASCII removed.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString ascii;
    // Example: "é" decomposes into "e" plus a combining accent, and only the "e" is kept. Control
    // characters are removed as well.
    for (const QChar c : decomposed)
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            ascii.append(c);
    return ascii;
}

int CustomAPI::numberedTimeoutMs()
{
    const int v = g_numberedTimeoutMs.load();
    // Any override of zero or less falls back to the default.
    return v > 0 ? v : kDefaultNumberedTimeoutMs;
}

int CustomAPI::generalTimeoutMs()
{
    const int v = g_generalTimeoutMs.load();
    return v > 0 ? v : kDefaultGeneralTimeoutMs;
}

void CustomAPI::setTimeoutsForTesting(int numberedMs, int generalMs)
{
    // Passing 0 for either restores its default.
    g_numberedTimeoutMs = numberedMs;
    g_generalTimeoutMs = generalMs;
}
