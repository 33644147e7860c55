#include "service/requests_under_way.h"

#include "app/program_end.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>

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

// The noted request threads, each from its noting until it has finished. A thread lets itself go
// as it finishes (QThread::finished, on the thread itself), before anyone can delete it, and only
// under the lock: a thread in the list is never deleted while the lock is held.
QMutex g_threadsLock;
QWaitCondition g_threadGone;
QList<QThread *> g_threads;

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

void noteRequestThread(QThread *thread)
{
    {
        QMutexLocker lock(&g_threadsLock);
        g_threads.append(thread);
    }
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        QMutexLocker lock(&g_threadsLock);
        g_threads.removeOne(thread);
        g_threadGone.wakeAll();
    }, Qt::DirectConnection);
}

bool endRequestThreads(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&g_threadsLock);
    // Every event loop the thread runs, and any it starts from now on, ends at once (a thread not
    // yet running takes that with it when it starts).
    for (QThread *thread : std::as_const(g_threads))
        thread->quit();
    while (!g_threads.isEmpty()) {
        if (!g_threadGone.wait(&g_threadsLock, deadline))
            return g_threads.isEmpty();
    }
    return true;
}

} // namespace RequestsUnderWay
