/*
 * Each SeamTimer either wraps a QTimer it makes on its first real start, or, when virtual time is
 * on at start(), enters the shared, mutex-guarded list with a due time and a start order.
 * TimeSeam::advance then repeatedly takes the earliest due timer, moves the virtual clock to its
 * due time, fires it with the lock released, and stops at the target. The mode is read only in
 * start(), so a timer keeps the mode it started in until it is started again.
 */
#include "app/timer_seam.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

struct TimeSeamState
{
    QMutex mutex;
    bool isVirtual = false;
    qint64 virtualNowMs = 0;
    // Counts up on every virtual start and every repeat, so that timers with the same due time
    // fire in the order they were scheduled.
    quint64 nextOrder = 0;
    std::vector<SeamTimer *> timers; // active virtual timers
};

namespace {
TimeSeamState &state()
{
    static TimeSeamState s;
    return s;
}
} // namespace

SeamTimer::SeamTimer(QObject *parent) : QObject(parent) {}

SeamTimer::~SeamTimer()
{
    stop();
}

void SeamTimer::setInterval(int ms)
{
    m_intervalMs = std::max(0, ms);
    if (m_realTimer)
        m_realTimer->setInterval(m_intervalMs);
}

void SeamTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void SeamTimer::start()
{
    // Stopping first keeps a restarted timer from being listed twice and lets it switch between
    // real and virtual time.
    stop();
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.isVirtual) {
        m_virtualActive = true;
        // For example, with a virtual now of 1000 and an interval of 250, the timer becomes due at
        // 1250.
        m_virtualDueMs = s.virtualNowMs + m_intervalMs;
        m_order = s.nextOrder++;
        s.timers.push_back(this);
        return;
    }
    // The lock guards only the shared state, so the real QTimer is made and started without it.
    lock.unlock();
    if (!m_realTimer) {
        m_realTimer = new QTimer(this);
        connect(m_realTimer, &QTimer::timeout, this, &SeamTimer::fire);
    }
    m_realTimer->setSingleShot(m_singleShot);
    m_realTimer->start(m_intervalMs);
}

void SeamTimer::stop()
{
    if (m_realTimer)
        m_realTimer->stop();
    if (m_virtualActive) {
        TimeSeamState &s = state();
        QMutexLocker lock(&s.mutex);
        s.timers.erase(std::remove(s.timers.begin(), s.timers.end(), this), s.timers.end());
        m_virtualActive = false;
    }
}

bool SeamTimer::isActive() const
{
    return m_virtualActive || (m_realTimer && m_realTimer->isActive());
}

void SeamTimer::fire()
{
    emit timeout();
}

void SeamTimer::singleShot(int ms, QObject *context, std::function<void()> fn)
{
    auto *timer = new SeamTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &SeamTimer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}

namespace TimeSeam {

qint64 nowMs()
{
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.isVirtual ? s.virtualNowMs : QDateTime::currentMSecsSinceEpoch();
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

void enableVirtualTime(const QDateTime &start)
{
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    s.isVirtual = true;
    s.virtualNowMs = start.isValid() ? start.toMSecsSinceEpoch()
                                     : QDateTime::currentMSecsSinceEpoch();
}

void disableVirtualTime()
{
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    for (SeamTimer *t : s.timers)
        t->m_virtualActive = false;
    s.timers.clear();
    s.isVirtual = false;
}

bool isVirtual()
{
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.isVirtual;
}

void advance(qint64 ms)
{
    TimeSeamState &s = state();
    QMutexLocker lock(&s.mutex);
    // A negative step counts as 0, so virtual time never moves back.
    const qint64 target = s.virtualNowMs + std::max<qint64>(0, ms);
    for (;;) {
        auto next = std::min_element(s.timers.begin(), s.timers.end(),
                                     [](const SeamTimer *a, const SeamTimer *b) {
                                         return a->m_virtualDueMs != b->m_virtualDueMs
                                             ? a->m_virtualDueMs < b->m_virtualDueMs
                                             : a->m_order < b->m_order;
                                     });
        if (next == s.timers.end() || (*next)->m_virtualDueMs > target)
            break;
        SeamTimer *timer = *next;
        s.virtualNowMs = std::max(s.virtualNowMs, timer->m_virtualDueMs);
        if (timer->m_singleShot) {
            s.timers.erase(next);
            timer->m_virtualActive = false;
        } else {
            // A zero interval would never let time move on; treat it as 1 ms.
            timer->m_virtualDueMs += std::max(1, timer->m_intervalMs);
            // A repeating timer gets a fresh order, so it comes after the others due at the same
            // moment.
            timer->m_order = s.nextOrder++;
        }
        // The lock is released while the timer fires, so its slots may start, stop or delete
        // timers without a deadlock. The QPointer skips a timer already destroyed, and the list is
        // searched again after relocking.
        QPointer<SeamTimer> guard(timer);
        lock.unlock();
        if (guard)
            guard->fire();
        lock.relock();
    }
    // The clock ends at the target even when no timer came due, or when the last one fired was due
    // earlier.
    s.virtualNowMs = target;
}

} // namespace TimeSeam
