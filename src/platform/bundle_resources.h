#pragma once
// The folder of the application bundle's resources that must be files on disk: the scripts and
// the tools they run.
#include <QString>

namespace platform {
QString bundleResourcePath();
}
