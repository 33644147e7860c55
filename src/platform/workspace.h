#pragma once
// The workspace opening the system's own addresses ("x-apple.systempreferences:..."), such as a
// page of the privacy settings. On the simulated Mac the address is recorded and nothing opens.
#include <QString>

namespace platform {

void openSystemSettingsURL(const QString &url);

} // namespace platform
