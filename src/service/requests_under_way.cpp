#include "service/requests_under_way.h"

#include "app/program_end.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <utility>

namespace RequestsUnderWay {
namespace {

// Touched only on the main thread.
QList<QPointer<QNetworkAccessManager>> &noted()
{
    static QList<QPointer<QNetworkAccessManager>> clients;
    return clients;
}

void dropAtTheEnd()
{
    dropAll();
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QNetworkAccessManager *newClient(QObject *parent)
{
    auto *client = new QNetworkAccessManager(parent);
    if (onMainThread()) {
        static const bool dropsAtTheEnd = (qAddPostRoutine(dropAtTheEnd), true);
        Q_UNUSED(dropsAtTheEnd);
        noted().removeIf([](const QPointer<QNetworkAccessManager> &c) { return c.isNull(); });
        noted().append(client);
    }
    return client;
}

void whenFinished(QNetworkReply *reply, QObject *context, std::function<void()> handler)
{
    QObject::connect(reply, &QNetworkReply::finished, context, ProgramEnd::unlessEnding(std::move(handler)));
}

int dropAll()
{
    if (!onMainThread())
        return 0;
    int dropped = 0;
    for (const QPointer<QNetworkAccessManager> &client : std::exchange(noted(), {})) {
        if (!client)
            continue;
        // Their handlers would run on a client being deleted, or into the teardown: no answer
        // reaches anyone any more.
        for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
            reply->disconnect();
        delete client.data();
        ++dropped;
    }
    return dropped;
}

} // namespace RequestsUnderWay
