#pragma once
// The workspace: opening an address with the application that handles it (a System Settings
// page, for one).
#include <QString>

namespace platform {

// Asks the system to open `url`; false when no application takes it.
bool openURL(const QString &url);

} // namespace platform
