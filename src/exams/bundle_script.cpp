#include "exams/bundle_script.h"

#include "platform/bundle_resources.h"
#include "service/quenvo_log_sender.h"

#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QtDebug>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}
} // namespace

BundleScript::BundleScript(const QString &fileName, QObject *parent) : QObject(parent), m_fileName(fileName)
{
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { end(-1, QStringLiteral("time limit reached")); });
}

BundleScript::~BundleScript()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString BundleScript::path() const
{
    return QDir(platform::bundleResourcePath()).filePath(m_fileName);
}

bool BundleScript::isRunning() const
{
    return m_process != nullptr;
}

void BundleScript::start()
{
    stop();
    qInfo().noquote() << QStringLiteral("shell script path: %1").arg(path());
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        end(status == QProcess::NormalExit ? code : -1, QString());
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(-1, QStringLiteral("could not start"));
    });
    log(QStringLiteral("Script started: %1").arg(m_fileName), 1);
    m_limit->start(m_timeLimitMs);
    m_process->start(QStringLiteral("/bin/sh"), {path()});
}

void BundleScript::stop()
{
    if (m_process)
        end(-1, QStringLiteral("stopped"));
}

void BundleScript::end(int exitStatus, const QString &why)
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    m_limit->stop();
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    const QString output = QString::fromUtf8(process->readAllStandardOutput());
    process->deleteLater();
    log(QStringLiteral("Script ended: %1, exit status %2%3")
            .arg(m_fileName)
            .arg(exitStatus)
            .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)),
        exitStatus == 0 ? 1u : 3u);
    log(QStringLiteral("script returned:\n%1").arg(output), 1);
    emit finished(output, exitStatus);
}
