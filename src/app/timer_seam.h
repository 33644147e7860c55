#pragma once
// One seam for time. Program code takes its timers (SeamTimer) and its clock (TimeSeam::now) from
// here. Normally these are Qt timers and the system clock; tests switch on virtual time and move
// it forward by hand, so countdowns and samplers run in milliseconds and no test sleeps.
#include <QDateTime>
#include <QObject>
#include <functional>

namespace TimeSeam {
void advance(qint64 ms);
void disableVirtualTime();
} // namespace TimeSeam

class SeamTimer : public QObject
{
    Q_OBJECT
public:
    explicit SeamTimer(QObject *parent = nullptr);
    ~SeamTimer() override;

    void setInterval(int ms);
    int interval() const { return m_intervalMs; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void start(int ms);
    void start();
    void stop();
    bool isActive() const;

    // Calls `fn` once after `ms`, in the context of `context` (not at all once it is destroyed).
    static void singleShot(int ms, QObject *context, std::function<void()> fn);

signals:
    void timeout();

private:
    friend void TimeSeam::advance(qint64 ms);
    friend void TimeSeam::disableVirtualTime();
    void fire();
    class QTimer *m_realTimer = nullptr;
    int m_intervalMs = 0;
    bool m_singleShot = false;
    bool m_virtualActive = false;
    qint64 m_virtualDueMs = 0;
    quint64 m_order = 0;
};

namespace TimeSeam {
QDateTime now();
qint64 nowMs(); // milliseconds since the epoch, real or virtual

// Tests: from now on timers started run in virtual time, starting at `start` (default: the real
// current time). Timers already running on real time keep doing so.
void enableVirtualTime(const QDateTime &start = QDateTime());
void disableVirtualTime(); // stops every virtual timer
bool isVirtual();
// Moves virtual time forward, firing every due timer in time order on the calling thread.
void advance(qint64 ms);
} // namespace TimeSeam
