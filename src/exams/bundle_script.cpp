#include "exams/bundle_script.h"

#include "app/program_end.h"
#include "platform/bundle_resources.h"
#include "service/quenvo_log_sender.h"

#include <QDir>
#include <QtDebug>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}
} // namespace

BundleScript::BundleScript(const QString &fileName, QObject *parent) : QObject(parent), m_fileName(fileName) {}

BundleScript::~BundleScript()
{
    if (m_run)
        m_run->cancel();
}

QString BundleScript::path() const
{
    return QDir(platform::bundleResourcePath()).filePath(m_fileName);
}

bool BundleScript::isRunning() const
{
    return m_run != nullptr;
}

void BundleScript::start()
{
    stop();
    qInfo().noquote() << QStringLiteral("shell script path: %1").arg(path());
    log(QStringLiteral("Script started: %1").arg(m_fileName), 1);
    // The result comes back on the main thread, where this object lives; a run that was ended
    // (stop, a new start, this object's end) is cancelled first and tells nothing, and neither
    // does a result that gets there once the program's end has begun.
    m_run = ProcessRunner::BackgroundRun::start(
        ShellTask{QStringLiteral("/bin/sh"), {path()}, {}}, m_timeLimitMs / 1000.0,
        ProgramEnd::unlessEnding([this](const CommandResult &result) {
            if (result.timedOut)
                end(-1, QString(), QStringLiteral("time limit reached"));
            else if (!result.started)
                end(-1, QString(), QStringLiteral("could not start"));
            else
                end(result.exitCode, result.output, QString());
        }));
}

void BundleScript::stop()
{
    if (m_run)
        end(-1, QString(), QStringLiteral("stopped"));
}

void BundleScript::end(int exitStatus, const QString &output, const QString &why)
{
    if (!m_run)
        return;
    m_run->cancel(); // a run still going is ended with its group, in the background
    m_run.reset();
    log(QStringLiteral("Script ended: %1, exit status %2%3")
            .arg(m_fileName)
            .arg(exitStatus)
            .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)),
        exitStatus == 0 ? 1u : 3u);
    log(QStringLiteral("script returned:\n%1").arg(output), 1);
    emit finished(output, exitStatus);
}
