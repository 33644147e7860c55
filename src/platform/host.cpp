/*
 * Derives from host() a minimum-version check and whether the dark appearance is current.
 */
#include "platform/host.h"

namespace platform {

bool osVersionAtLeast(int major, int minor, int patch)
{
    return QVersionNumber::compare(host().osVersion(), QVersionNumber(major, minor, patch)) >= 0;
}

bool isDarkAppearance()
{
    return host().appearanceName() == QLatin1String("NSAppearanceNameDarkAqua");
}

} // namespace platform
