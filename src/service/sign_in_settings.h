#pragma once
// The entrance code the sign-in sends. It is a setting, never part of the program text: the
// environment variable TESSIV_ENTRANCE_CODE, else "entrance_code" in the [service] group of the
// settings file tessiv.ini beside the program. It is never written to a log.
#include <QString>

namespace SignInSettings {

// The settings file beside the running program.
QString settingsFilePath();
// The entrance code from the environment, else from `settingsFile` (default: settingsFilePath()).
// Empty when neither holds one.
QString entranceCode(const QString &settingsFile = {});

} // namespace SignInSettings
