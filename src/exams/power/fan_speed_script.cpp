#include "exams/power/fan_speed_script.h"

#include "platform/bundle_resources.h"
#include "service/quenvo_log_sender.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>

namespace {
constexpr int kScriptTimeoutMs = 20000;
}

FanSpeedScript::FanSpeedScript()
{
    m_pool.setMaxThreadCount(1); // a restore never overtakes the script that forced the fans
}

FanSpeedScript &FanSpeedScript::shared()
{
    static FanSpeedScript instance;
    return instance;
}

int FanSpeedScript::runScript(bool restore)
{
    const QString folder = platform::bundleResourcePath();
    QStringList arguments{QStringLiteral("PasswordScript.sh"),
                          QDir(folder).filePath(QString::fromLatin1(kScriptName))};
    if (restore)
        arguments.append(QStringLiteral("auto"));
    QProcess script;
    script.setWorkingDirectory(folder);
    script.setStandardOutputFile(QProcess::nullDevice());
    script.setStandardErrorFile(QProcess::nullDevice());
    script.start(QStringLiteral("/bin/sh"), arguments);
    int status = -1;
    if (script.waitForFinished(kScriptTimeoutMs) && script.exitStatus() == QProcess::NormalExit)
        status = script.exitCode();
    else
        script.kill();
    script.waitForFinished(1000);
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("Fan speed script%1 exit status: %2").arg(restore ? QStringLiteral(" (auto)") : QString()).arg(status),
        status == 0 ? 1u : 3u);
    return status;
}

void FanSpeedScript::setFanSpeedForM2(QObject *context, std::function<void(bool failed)> finished)
{
    m_forced = true;
    m_pool.start([guard = QPointer<QObject>(context), finished = std::move(finished)] {
        const bool failed = runScript(false) != 0;
        if (!finished)
            return;
        // Handed to the application object, which outlives every screen; the screen itself may
        // go while the script runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, finished, failed] {
                if (guard)
                    finished(failed);
            },
            Qt::QueuedConnection);
    });
}

void FanSpeedScript::restoreAutomaticControl()
{
    if (!m_forced.exchange(false))
        return;
    m_pool.start([] { runScript(true); });
}

void FanSpeedScript::restoreAtQuit()
{
    m_pool.waitForDone(kScriptTimeoutMs);
    if (m_forced.exchange(false))
        runScript(true);
}

bool FanSpeedScript::waitForIdle(int timeoutMs)
{
    return m_pool.waitForDone(timeoutMs);
}
