#include "support/xvfb_child.h"

#include "support/exam_service_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

namespace {

// Ends the server however it is: asked first, then killed.
void stopServer(QProcess &server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

} // namespace

XvfbChild runTestUnderXvfb(const QString &gtestFilter, const char *variable, const QString &value, int timeoutMs,
                           const QString &screen)
{
    XvfbChild result;
    // With -displayfd the server takes the first free display number itself and writes it to the
    // given descriptor once it listens, so servers started at the same moment never race for a
    // number (xvfb-run -a does, and the loser fails to start).
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), screen + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    if (!server.waitForStarted(10000)) {
        result.serverError = QStringLiteral("Xvfb did not start: ") + server.errorString();
        return result;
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
        result.serverError = QStringLiteral("Xvfb gave no display number: ")
                             + QString::fromLocal8Bit(server.readAllStandardError());
        stopServer(server);
        return result;
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.remove(QStringLiteral("XAUTHORITY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    stopServer(server);
    return result;
}

bool runXdotool(const QStringList &arguments, QString *why)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        *why = QStringLiteral("xdotool did not end");
        return false;
    }
    *why = QString::fromLocal8Bit(tool.readAll());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
