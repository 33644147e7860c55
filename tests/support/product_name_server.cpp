/*
 * Serves "/sp/product" from a cpp-httplib server on its own thread. The handler and the test
 * thread share one State, guarded by its mutex. The constructor binds a loopback port, starts the
 * listen thread, waits until it runs, then saves TESSIV_PRODUCT_NAME_BASE and points it at the
 * server. The destructor stops and joins the thread before restoring the variable.
 * `UnreachableProductNameService` saves and restores that variable in the same way.
 */
#include "product_name_server.h"

#include <httplib.h>

#include <QMutex>
#include <QTcpServer>
#include <QtGlobal>

#include <chrono>
#include <thread>

struct ProductNameServer::State
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Mutable so that the const accessors can lock it.
    mutable QMutex lock;
    QByteArray body = "<configCode>Unnamed</configCode>";
    int status = 200;
    int dripMs = 0;
    QStringList queries;
    QList<QByteArray> bodies;
    QByteArray previousBase;
    bool hadPreviousBase = false;
};

ProductNameServer::ProductNameServer()
    : d(std::make_unique<State>())
{
    d->server.Get("/sp/product", [this](const httplib::Request &request, httplib::Response &response) {
        // This runs on the server thread, so the scripted reply is read and the request recorded
        // under the lock.
        QMutexLocker lock(&d->lock);
        d->queries.append(QString::fromStdString(request.get_param_value("cc")));
        // The server does not read bodies of GET requests; keep what their header announced.
        d->bodies.append(request.body.empty() ? QByteArray::fromStdString(request.get_header_value("Content-Length"))
                                              : QByteArray::fromStdString(request.body));
        response.status = d->status;
        if (d->dripMs <= 0) {
            response.set_content(d->body.toStdString(), "text/xml");
            return;
        }
        // The content provider runs after the handler returns and the lock is released, so it
        // holds its own copy of the body and pause. `offset` counts the bytes already sent and
        // each call sends one: the default 32-byte body at 50 ms takes about 1.6 s.
        const std::string body = d->body.toStdString();
        const auto pause = std::chrono::milliseconds(d->dripMs);
        response.set_chunked_content_provider("text/xml", [body, pause](size_t offset, httplib::DataSink &sink) {
            // This ends the reply once the body is out or the client can no longer take data.
            if (offset >= body.size() || !sink.is_writable()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(pause);
            return sink.write(body.data() + offset, 1);
        });
    });
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // This waits for the listen loop, so that a request made right after construction finds it
    // running and the destructor's stop() has a loop to end.
    while (!d->server.is_running())
        std::this_thread::yield();
    // The flag tells an unset variable from one set empty, so the destructor restores exactly the
    // earlier state.
    d->hadPreviousBase = qEnvironmentVariableIsSet("TESSIV_PRODUCT_NAME_BASE");
    d->previousBase = qgetenv("TESSIV_PRODUCT_NAME_BASE");
    qputenv("TESSIV_PRODUCT_NAME_BASE", baseUrl().toUtf8());
}

ProductNameServer::~ProductNameServer()
{
    // stop() ends the listen loop, which lets join() return.
    d->server.stop();
    d->thread.join();
    if (d->hadPreviousBase)
        qputenv("TESSIV_PRODUCT_NAME_BASE", d->previousBase);
    else
        qunsetenv("TESSIV_PRODUCT_NAME_BASE");
}

void ProductNameServer::setReply(const QByteArray &body, int status)
{
    QMutexLocker lock(&d->lock);
    d->body = body;
    d->status = status;
}

void ProductNameServer::setDripMs(int ms)
{
    QMutexLocker lock(&d->lock);
    d->dripMs = ms;
}

QStringList ProductNameServer::queries() const
{
    QMutexLocker lock(&d->lock);
    return d->queries;
}

QList<QByteArray> ProductNameServer::requestBodies() const
{
    QMutexLocker lock(&d->lock);
    return d->bodies;
}

QString ProductNameServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

UnreachableProductNameService::UnreachableProductNameService()
{
    // A port that was free a moment ago: bind, note it, release it.
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    m_hadPrevious = qEnvironmentVariableIsSet("TESSIV_PRODUCT_NAME_BASE");
    m_previous = qgetenv("TESSIV_PRODUCT_NAME_BASE");
    qputenv("TESSIV_PRODUCT_NAME_BASE", QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8());
}

UnreachableProductNameService::~UnreachableProductNameService()
{
    if (m_hadPrevious)
        qputenv("TESSIV_PRODUCT_NAME_BASE", m_previous);
    else
        qunsetenv("TESSIV_PRODUCT_NAME_BASE");
}
