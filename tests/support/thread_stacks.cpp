/*
 * Attaches gdb to process `pid` in batch mode and returns each thread's backtrace, up to 30
 * frames, with its errors merged in.
 */
#include "support/thread_stacks.h"

#include <QProcess>
#include <QStringList>

QString threadStacksOf(qint64 pid)
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
    if (!gdb.waitForStarted(5000))
        return QStringLiteral("(no debugger: %1)").arg(gdb.errorString());
    // A debugger still running after a minute is killed, and what it printed so far is returned.
    if (!gdb.waitForFinished(60000))
        gdb.kill();
    return QString::fromLocal8Bit(gdb.readAll());
}
