#pragma once
// Still pictures from the default video device (AVFoundation's still image output), for pages that
// photograph a document. The pictures are frames of the camera family (platform/camera.h): the
// simulated Mac's camera, or the computer's own when the setting TESSIV_CAMERA is "real".
#include "platform/camera.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class StillCamera
{
public:
    virtual ~StillCamera() = default;
    // Whether a device input can be made for the default video device.
    virtual bool hasVideoInput() const = 0;
    // A live preview: a stream of the default video device's frames, not yet started (nothing
    // without input). Its frames arrive on the stream's own queue, as with every capture stream.
    virtual std::unique_ptr<CaptureStream> openPreview() = 0;
    // Takes one picture. `done` runs later, on the calling thread while `context` lives, with the
    // picture or, when the shot failed, a null image.
    virtual void captureStill(QObject *context, std::function<void(const QImage &picture)> done) = 0;
};

StillCamera &stillCamera();

} // namespace platform
