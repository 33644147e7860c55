#pragma once
// The program's one log: every subsystem hands it lines with a level (0 trace, 1 information,
// 2 notable events, 3 errors, 4 SMC fan readers).
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>

class QuenvoLogSender : public QObject
{
    Q_OBJECT
public:
    static QuenvoLogSender &sharedInstance();

    void addLog(const QString &message);
    void addLog(const QString &message, const QDateTime &date);
    void addLog(const QString &message, uint level);
    void addLog(const QString &message, const QDateTime &date, uint level);

    // Lines queued and not yet handed to an upload (for tests and the crash path).
    QStringList pendingLogs() const;

private:
    QuenvoLogSender() = default;
    mutable QMutex m_lock;
    QStringList m_logs;
    QList<QDateTime> m_logDates;
    QList<uint> m_logLevels;
};
