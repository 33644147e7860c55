#include "shell/auto_run_control.h"

AutoRunControl *AutoRunControl::AutoRun()
{
    static AutoRunControl *instance = new AutoRunControl;
    return instance;
}

// Signals fire only on a real change: a screen answers Running = YES by toggling its test, so a
// repeated YES must not reach it twice.
void AutoRunControl::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit RunningChanged(running);
}

void AutoRunControl::setComplete(bool complete)
{
    if (m_complete == complete)
        return;
    m_complete = complete;
    emit CompleteChanged(complete);
}

void AutoRunControl::setStartSecond(int seconds)
{
    if (m_startSecond == seconds)
        return;
    m_startSecond = seconds;
    emit startSecondChanged(seconds);
}

void AutoRunControl::reset()
{
    setRunning(false);
    setComplete(false);
    setStartSecond(defaultStartSecond);
}

QMetaObject::Connection AutoRunControl::observeRunning(QObject *context,
                                                       std::function<void(bool running)> observer)
{
    const QMetaObject::Connection connection =
        connect(this, &AutoRunControl::RunningChanged, context, observer);
    observer(m_running);
    return connection;
}
