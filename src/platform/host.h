#pragma once
#include <QStringList>

namespace platform {

// Facts of the host system and the signed-in user.
class Host
{
public:
    virtual ~Host() = default;
    // The user's preferred languages, most preferred first (identifiers such as "zh-Hant-TW").
    virtual QStringList preferredLanguages() const = 0;
};

Host &host();

} // namespace platform
