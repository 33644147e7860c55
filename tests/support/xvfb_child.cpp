#include "support/xvfb_child.h"

#include "support/exam_service_fixture.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QProcess>

XvfbChild runTestUnderXvfb(const QString &gtestFilter, const char *variable, const QString &value, int timeoutMs,
                           const QString &screen)
{
    XvfbChild result;
    QProcess server;
    const int display = startXvfb(server, screen, &result.serverError);
    if (display < 0)
        return result;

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
    stopXvfb(server);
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
