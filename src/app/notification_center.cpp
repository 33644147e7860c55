/*
 * Keeps a list of named handlers and calls those matching a posted name, in registration order.
 * Observers are held weakly, so a destroyed observer's entries drop out at the next delivery.
 * Entries added without an observer stay until they are removed by id or reset.
 */
#include "app/notification_center.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

int NotificationCenter::addObserver(const QObject *observer, const QString &name, Handler handler)
{
    const int id = m_nextId++;
    // hadObserver tells an entry added without an observer from one whose observer was destroyed,
    // since both hold a null pointer.
    m_entries.append(Entry{id, observer, observer != nullptr, name, std::move(handler)});
    return id;
}

void NotificationCenter::removeObserver(const QObject *observer)
{
    m_entries.removeIf([observer](const Entry &e) { return e.hadObserver && e.observer == observer; });
}

void NotificationCenter::removeObserver(const QObject *observer, const QString &name)
{
    m_entries.removeIf([observer, &name](const Entry &e) {
        return e.hadObserver && e.observer == observer && e.name == name;
    });
}

void NotificationCenter::removeObserver(int id)
{
    m_entries.removeIf([id](const Entry &e) { return e.id == id; });
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The lambda copies name and userInfo and runs later in this object's thread. Without an
        // application object, a post is delivered at once.
        QMetaObject::invokeMethod(this, [this, name, userInfo] { deliver(name, userInfo); },
                                  Qt::QueuedConnection);
        return;
    }
    deliver(name, userInfo);
}

void NotificationCenter::deliver(const QString &name, const QVariantMap &userInfo)
{
    // Drop entries whose observer has gone, then call a snapshot: handlers may add or remove
    // observers while they run.
    m_entries.removeIf([](const Entry &e) { return e.hadObserver && e.observer.isNull(); });
    QList<int> ids;
    for (const Entry &e : std::as_const(m_entries))
        if (e.name == name)
            ids.append(e.id);
    for (int id : ids) {
        auto it = std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.cend() || (it->hadObserver && it->observer.isNull()))
            continue; // removed by an earlier handler
        // The handler is copied before it runs, so a handler that removes its own entry does not
        // destroy itself.
        Handler handler = it->handler;
        handler(userInfo);
    }
    emit posted(name, userInfo);
}

int NotificationCenter::observerCount(const QString &name) const
{
    int count = 0;
    for (const Entry &e : m_entries)
        if (e.name == name && !(e.hadObserver && e.observer.isNull()))
            ++count;
    return count;
}

void NotificationCenter::reset()
{
    // m_nextId is kept, so ids issued after a reset never repeat earlier ones.
    m_entries.clear();
}
