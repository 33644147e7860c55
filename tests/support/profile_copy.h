#pragma once
// A machine profile of a test's own: a compiled-in profile with some of its text replaced (a fan
// that does not speed up, a shorter warming curve), written to a folder that lasts as long as the
// object. The recorded tool outputs stay behind with the original.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

class ProfileCopy
{
public:
    // Replaces the first occurrence of each `from` by its `to`; a `from` the profile does not
    // hold fails the test (path() is then empty).
    ProfileCopy(const QString &profile, const QList<std::pair<QByteArray, QByteArray>> &replacements)
    {
        QFile source(QStringLiteral(":/machines/") + profile + QStringLiteral(".json"));
        if (!source.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no profile " << profile.toStdString();
            return;
        }
        QByteArray text = source.readAll();
        for (const auto &[from, to] : replacements) {
            const qsizetype at = text.indexOf(from);
            if (at < 0) {
                ADD_FAILURE() << profile.toStdString() << " does not hold " << from.toStdString();
                return;
            }
            text.replace(at, from.size(), to);
        }
        const QString path = m_dir.filePath(profile + QStringLiteral(".json"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return;
        }
        m_path = path;
    }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
