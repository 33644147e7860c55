#include "exams/power/fan_speed_script.h"

#include "app/program_end.h"
#include "platform/bundle_resources.h"
#include "service/quenvo_log_sender.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace {
// How long the end waits for a script that the program's end has just ended.
constexpr int kEndedScriptWaitMs = 1000;

ShellTask scriptTask(bool restore)
{
    const QString folder = platform::bundleResourcePath();
    QStringList arguments{QStringLiteral("PasswordScript.sh"),
                          QDir(folder).filePath(QString::fromLatin1(FanSpeedScript::kScriptName))};
    if (restore)
        arguments.append(QStringLiteral("auto"));
    return ShellTask{QStringLiteral("/bin/sh"), arguments, folder};
}
} // namespace

FanSpeedScript::FanSpeedScript()
{
    m_pool.setMaxThreadCount(1); // a restore never overtakes the script that forced the fans
}

FanSpeedScript &FanSpeedScript::shared()
{
    // Never destroyed: an exit that comes while a script runs (the program's last steps have
    // ended it by then) must not wait in the pool's destructor for a script's thread.
    static FanSpeedScript *const instance = new FanSpeedScript;
    return *instance;
}

CommandResult FanSpeedScript::runScript(bool restore)
{
    return logged(restore, kTimeLimit, ProcessRunner::collect(scriptTask(restore), kTimeLimit));
}

CommandResult FanSpeedScript::logged(bool restore, double timeLimit, const CommandResult &result)
{
    const QString which = restore ? QStringLiteral(" (auto)") : QString();
    if (result.timedOut) {
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("Fan speed script%1 gave no answer within %2 s").arg(which).arg(timeLimit), 3u);
    } else if (!result.endedAtQuit) {
        const int status = result.started ? result.exitCode : -1;
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("Fan speed script%1 exit status: %2").arg(which).arg(status), status == 0 ? 1u : 3u);
    }
    return result;
}

void FanSpeedScript::setFanSpeedForM2(QObject *context, std::function<void(const CommandResult &)> finished)
{
    m_forced = true;
    m_pool.start([guard = QPointer<QObject>(context), finished = std::move(finished)] {
        const CommandResult result = runScript(false);
        if (!finished || result.endedAtQuit)
            return;
        // Handed to the application object, which outlives every screen; the screen itself may
        // go while the script runs, and a result that gets there once the program's end has begun
        // is told to nobody.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            ProgramEnd::unlessEnding([guard, finished, result] {
                if (guard)
                    finished(result);
            }),
            Qt::QueuedConnection);
    });
}

void FanSpeedScript::restoreAutomaticControl()
{
    if (!m_forced.exchange(false))
        return;
    m_pool.start([this] {
        // A restore that the program's end cut short is done again at quit.
        if (runScript(true).endedAtQuit)
            m_forced = true;
    });
}

void FanSpeedScript::restoreAtQuit()
{
    // Scripts under way that the program's end has ended go at once; otherwise they may run on
    // to their limit, and the restore must not be overtaken by the script that forces the fans.
    m_pool.waitForDone(ProgramEnd::isEnding() ? kEndedScriptWaitMs : int(kTimeLimit * 1000) + kEndedScriptWaitMs);
    if (m_forced.exchange(false))
        logged(true, kTimeLimitAtQuit, ProcessRunner::collectWhileEnding(scriptTask(true), kTimeLimitAtQuit));
}

bool FanSpeedScript::waitForIdle(int timeoutMs)
{
    return m_pool.waitForDone(timeoutMs);
}
