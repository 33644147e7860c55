#pragma once
// Named notifications between screens ("Login", "tabUpdated", "arrayUpdated", ...), each carrying
// a QVariantMap. Observers are called on the main thread; a post from another thread is queued.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QVariantMap &userInfo)>;

    static NotificationCenter &defaultCenter();

    // Registers a handler for a name; it lives until removeObserver(observer[, name]) or until the
    // observer object is destroyed. Returns an id usable with removeObserver(id).
    int addObserver(const QObject *observer, const QString &name, Handler handler);
    void removeObserver(const QObject *observer);
    void removeObserver(const QObject *observer, const QString &name);
    void removeObserver(int id);

    // Delivers to every observer of the name, in registration order. Synchronous on the main
    // thread; queued to the main thread from any other thread.
    void post(const QString &name, const QVariantMap &userInfo = {});

    // Number of live observers of a name (tests and diagnostics).
    int observerCount(const QString &name) const;

    // Drops every observer (between tests).
    void reset();

signals:
    // Emitted after each delivery, for tests that wait for a notification.
    void posted(const QString &name, const QVariantMap &userInfo);

private:
    struct Entry
    {
        int id;
        QPointer<const QObject> observer;
        bool hadObserver;
        QString name;
        Handler handler;
    };
    void deliver(const QString &name, const QVariantMap &userInfo);
    QList<Entry> m_entries;
    int m_nextId = 1;
};
