#pragma once
// Starts an X server of a process's own: Xvfb on the first free display number, which the server
// picks itself and writes to the given descriptor once it listens (-displayfd), so servers started
// at the same moment never race for a number (xvfb-run -a does, and the loser fails to start).
// Header-only, so the benchmarks use it as well as the tests.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

// Ends the server however it is: asked first, then killed.
inline void stopXvfb(QProcess &server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

// The display number of the started server (a screen of `screen`, e.g. "1280x800", 24 bits), or -1
// with the reason in `error`.
inline int startXvfb(QProcess &server, const QString &screen, QString *error)
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), screen + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    if (!server.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: ") + server.errorString();
        return -1;
    }
    QByteArray number;
    const QDeadlineTimer ready(30000);
    while (!number.contains('\n') && server.state() == QProcess::Running && !ready.hasExpired()) {
        server.waitForReadyRead(int(qMax<qint64>(1, ready.remainingTime())));
        number += server.readAllStandardOutput();
    }
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!number.contains('\n') || !ok) {
        *error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(server.readAllStandardError());
        stopXvfb(server);
        return -1;
    }
    return display;
}
