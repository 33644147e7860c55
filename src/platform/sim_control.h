#pragma once
// Control interface of the simulated Mac: tests and the run script drive the machine through it.
// Program code never includes this file.
#include <QStringList>

namespace platform::sim {
void setPreferredLanguages(const QStringList &languages);
} // namespace platform::sim
