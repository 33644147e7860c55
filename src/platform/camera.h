#pragma once
// Identity of the capture devices (AVFoundation's default video device).
#include <QString>
#include <optional>

namespace platform {

struct CameraIdentity
{
    QString uniqueID;
    QString localizedName;
    QString modelID;
};

class Cameras
{
public:
    virtual ~Cameras() = default;
    // Nothing when the machine has no camera.
    virtual std::optional<CameraIdentity> defaultVideoDevice() const = 0;
};

Cameras &cameras();

} // namespace platform
