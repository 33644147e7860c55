/*
 * Finds the sign-in entrance code: a non-blank TESSIV_ENTRANCE_CODE environment variable wins,
 * otherwise the trimmed service/entrance_code key of an INI file, by default tessiv.ini in the
 * program's directory.
 */
#include "service/sign_in_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace SignInSettings {

QString settingsFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessiv.ini"));
}

QString entranceCode(const QString &settingsFile)
{
    const QString fromEnv = qEnvironmentVariable("TESSIV_ENTRANCE_CODE").trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString path = settingsFile.isEmpty() ? settingsFilePath() : settingsFile;
    // A missing settings file gives an empty code, the same as a file without the key.
    if (!QFile::exists(path))
        return {};
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(QStringLiteral("service/entrance_code")).toString().trimmed();
}

} // namespace SignInSettings
