#pragma once
// The shared auto-run state: whether an auto run goes on, whether it reached its end page, and the
// length of every test's countdown. Changed on the main thread only; observers are called on it.
#include <QMetaObject>
#include <QObject>

#include <functional>

class AutoRunControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Running READ Running WRITE setRunning NOTIFY RunningChanged)
    Q_PROPERTY(bool Complete READ Complete WRITE setComplete NOTIFY CompleteChanged)
    Q_PROPERTY(int startSecond READ startSecond WRITE setStartSecond NOTIFY startSecondChanged)

public:
    // The countdown length that launch sets.
    static constexpr int defaultStartSecond = 15;

    // The shared instance, made on first use.
    static AutoRunControl *AutoRun();

    bool Running() const { return m_running; }
    void setRunning(bool running);
    bool Complete() const { return m_complete; }
    void setComplete(bool complete);
    // 0 until launch sets it.
    int startSecond() const { return m_startSecond; }
    void setStartSecond(int seconds);

    // The launch state: not running, not complete, a countdown of 15 seconds. Also puts the shared
    // instance back to a known state between tests.
    void reset();

    // Calls `observer` with the current value of Running at once, then on every change of it, until
    // the returned connection is disconnected or `context` is destroyed.
    QMetaObject::Connection observeRunning(QObject *context, std::function<void(bool running)> observer);

signals:
    void RunningChanged(bool running);
    void CompleteChanged(bool complete);
    void startSecondChanged(int seconds);

private:
    AutoRunControl() = default;
    bool m_running = false;
    bool m_complete = false;
    int m_startSecond = 0;
};
