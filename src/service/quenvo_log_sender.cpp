#include "service/quenvo_log_sender.h"

QuenvoLogSender &QuenvoLogSender::sharedInstance()
{
    static QuenvoLogSender instance;
    return instance;
}

void QuenvoLogSender::addLog(const QString &message)
{
    addLog(message, QDateTime::currentDateTime(), 0);
}

void QuenvoLogSender::addLog(const QString &message, const QDateTime &date)
{
    addLog(message, date, 0);
}

void QuenvoLogSender::addLog(const QString &message, uint level)
{
    addLog(message, QDateTime::currentDateTime(), level);
}

void QuenvoLogSender::addLog(const QString &message, const QDateTime &date, uint level)
{
    QMutexLocker lock(&m_lock);
    m_logs.append(message);
    m_logDates.append(date);
    m_logLevels.append(level);
}

QStringList QuenvoLogSender::pendingLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_logs;
}
