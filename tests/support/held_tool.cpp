/*
 * Writes a shell script with the tool's name and a file holding the answer into a temporary
 * folder, then puts that folder first on PATH. The test and the script talk through marker files
 * in that folder. The script creates "started" and, when it stops waiting without a release,
 * "gave-up"; the test creates "release".
 */
#include "support/held_tool.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

HeldTool::HeldTool(const QString &name, const QByteArray &answer) : m_path(qgetenv("PATH"))
{
    if (!m_dir.isValid())
        return;
    QFile answerFile(m_dir.filePath(QStringLiteral("answer")));
    QFile script(m_dir.filePath(name));
    // Any failure here leaves m_ready false and PATH untouched.
    if (!answerFile.open(QIODevice::WriteOnly) || answerFile.write(answer) != answer.size()
        || !script.open(QIODevice::WriteOnly))
        return;
    answerFile.close();
    // The placeholders are %1 started, %2 release, %3 answer, %4 this process's id, %5 the round
    // limit and %6 gave-up. At 0.05 s a round, 120 s times 20 gives 2400 rounds. The loop also
    // ends when "started" vanishes, which happens when the folder is removed, or when kill -0
    // finds the test's process gone.
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\ni=0\n"
                                "while [ -e '%1' ] && [ ! -e '%2' ] && [ $i -lt %5 ] && kill -0 %4 2>/dev/null; do\n"
                                "  sleep 0.05; i=$((i+1))\n"
                                "done\n"
                                "[ -e '%2' ] || touch '%6' 2>/dev/null\n"
                                "cat '%3' 2>/dev/null\n")
                     .arg(m_dir.filePath(QStringLiteral("started")), m_dir.filePath(QStringLiteral("release")),
                          answerFile.fileName())
                     .arg(QCoreApplication::applicationPid())
                     .arg(kGiveUpSeconds * 20)
                     .arg(m_dir.filePath(QStringLiteral("gave-up")))
                     .toUtf8());
    script.close();
    if (!script.setPermissions(script.permissions() | QFileDevice::ExeOwner))
        return;
    // PATH changes only after the script is executable, so a failure never leaves a broken tool
    // first on PATH.
    qputenv("PATH", m_dir.path().toUtf8() + ":" + m_path);
    m_ready = true;
}

HeldTool::~HeldTool()
{
    qputenv("PATH", m_path);
}

bool HeldTool::waitUntilStarted(int timeoutMs) const
{
    const QString started = m_dir.filePath(QStringLiteral("started"));
    return QTest::qWaitFor([&started] { return QFile::exists(started); }, timeoutMs);
}

void HeldTool::release() const
{
    // Opening for writing creates the empty "release" file that the script's loop looks for.
    QFile(m_dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
}

bool HeldTool::stillHeld() const
{
    // "gave-up" exists only when the loop ended without a release.
    return QFile::exists(m_dir.filePath(QStringLiteral("started"))) && !QFile::exists(m_dir.filePath(QStringLiteral("gave-up")))
        && !QFile::exists(m_dir.filePath(QStringLiteral("release")));
}
