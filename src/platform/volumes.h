#pragma once
// Mounted volumes (the file manager's volume list) and disk descriptions by volume path
// (DiskArbitration).
#include <QList>
#include <QVariantMap>
#include <optional>

namespace platform {

struct VolumeInfo
{
    QString url; // "file:///", "file:///Volumes/STICK/"
    bool hidden = false;
    std::optional<qint64> availableBytes; // nothing when it cannot be read
    std::optional<qint64> totalBytes;
};

class Volumes
{
public:
    virtual ~Volumes() = default;
    virtual QList<VolumeInfo> mountedVolumes(bool includeHidden = false) const = 0;
    // The disk description of the volume mounted at a path ("/", "/Volumes/STICK"), with keys
    // such as "DADeviceProtocol"; nothing when there is no such volume or the look-up fails.
    virtual std::optional<QVariantMap> diskDescription(const QString &volumePath) const = 0;
};

Volumes &volumes();

} // namespace platform
