#include "support/fake_launcher.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

FakeLauncher::FakeLauncher(std::optional<int> exitStatus) : m_path(qgetenv("PATH"))
{
    // PATH becomes only the empty folder, so until the destructor runs, a search of PATH finds no
    // program at all.
    if (!exitStatus) {
        qputenv("PATH", m_folder.path().toLocal8Bit());
        return;
    }
    // With a status of 3, for example, the script prints the no-method message to its stderr and
    // exits with 3.
    install(QStringLiteral("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit %1\n").arg(*exitStatus));
}

FakeLauncher::FakeLauncher(KeepsRunning) : m_path(qgetenv("PATH"))
{
    install(QStringLiteral("exec sleep 300\n"));
}

void FakeLauncher::install(const QString &afterRecording)
{
    QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        // printf writes each argument on its own line. The redirection overwrites the file on
        // every run, so only the last run is kept.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n")
                         .arg(m_folder.filePath(QStringLiteral("arguments")))
                         .toLocal8Bit()
                     + afterRecording.toLocal8Bit());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", m_folder.path().toLocal8Bit() + ':' + m_path);
}

FakeLauncher::~FakeLauncher()
{
    qputenv("PATH", m_path);
}

QStringList FakeLauncher::arguments() const
{
    QFile file(m_folder.filePath(QStringLiteral("arguments")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty entry after the final newline, and it also drops any empty
    // argument.
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

StderrCapture::StderrCapture()
{
    // Flushing first sends text buffered before the capture to the old stderr, not to the file.
    std::fflush(stderr);
    const QByteArray path = m_folder.filePath(QStringLiteral("stderr")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    // When open fails, m_saved stays -1 and the destructor leaves stderr alone.
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

QByteArray StderrCapture::text() const
{
    // Flushing here makes buffered stdio output reach the file before it is read.
    std::fflush(stderr);
    QFile file(m_folder.filePath(QStringLiteral("stderr")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
