/*
 * Finds the processes started from this one through an inherited environment variable. The
 * constructor sets TESSIV_TEST_PROCESS_MARK to a fresh UUID, so later children carry it.
 * `living()` scans /proc for other processes whose environment holds that exact entry and whose
 * state is neither zombie nor dead. `livingAfterKills` repeats that scan every 20 ms for up to 2
 * s. `waitUntilTaken` polls a process's shared pending-signal mask.
 */
#include "support/process_mark.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QUuid>

namespace {
constexpr const char *kName = "TESSIV_TEST_PROCESS_MARK";
} // namespace

char processState(qint64 pid)
{
    // The first field after the command's closing parenthesis.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name may itself contain ')', so the last one closes it, and two bytes on, past
    // the space, stands the state: "4711 (a)b) S 1 ..." gives 'S'.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

ProcessMark::ProcessMark()
{
    const QByteArray value = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    m_entry = QByteArray(kName) + '=' + value;
    qputenv(kName, value);
}

ProcessMark::~ProcessMark()
{
    qunsetenv(kName);
}

QList<qint64> ProcessMark::living() const
{
    QList<qint64> ids;
    const qint64 own = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // The test process holds the mark itself.
        if (!number || pid == own)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        // Processes whose environment cannot be read, such as another user's or one that ended
        // during the scan, are skipped.
        if (!environment.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> variables = environment.readAll().split('\0');
        const char state = processState(pid);
        // Whole entries are compared, so a process carrying another mark's value, or a variable
        // whose name only starts the same, does not count.
        if (variables.contains(m_entry) && state != 0 && state != 'Z' && state != 'X')
            ids.append(pid);
    }
    return ids;
}

QList<qint64> ProcessMark::livingAfterKills() const
{
    const QDeadlineTimer deadline(2000);
    QList<qint64> ids = living();
    while (!ids.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        ids = living();
    }
    return ids;
}

bool waitUntilTaken(qint64 pid, int signalNumber)
{
    const QDeadlineTimer deadline(10000);
    for (;;) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // No status file means the process is gone, which counts as the signal being taken.
        if (!status.open(QIODevice::ReadOnly))
            return true;
        bool pending = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // ShdPnd is the hex mask of signals pending for the whole process, and bit
            // signalNumber-1 is this signal: SIGTERM (15) is bit 14, 0x4000.
            if (line.startsWith("ShdPnd:"))
                pending = (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
        }
        if (!pending)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}
