// Still pictures taken from the camera family's frames: the default video device of cameras(),
// which is the simulated Mac's camera or, with TESSIV_CAMERA=real, the computer's own. The live
// preview is a stream of its own; each shot is the first frame of a stream opened for it. The
// camera exam films from the same source.
#include "platform/camera.h"
#include "platform/sim_still_capture.h"
#include "platform/still_capture.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace platform {
namespace {

std::atomic<bool> g_shotsFail{false};
std::atomic<int> g_shotsTaken{0};

// How long a shot waits for the camera's first frame.
constexpr std::chrono::milliseconds kShotWait{2000};

// A stream of the default camera: for one picture it is opened for the request and closed once its
// first frame is taken, so that no camera runs between pictures.
std::unique_ptr<CaptureStream> openDefaultStream()
{
    const auto device = cameras().defaultVideoDevice();
    if (!device || !cameras().deviceInput(device->uniqueID).made)
        return nullptr;
    CaptureSettings settings;
    settings.preset = CapturePreset::vga640x480;
    return cameras().openStream(device->uniqueID, settings, QStringLiteral("StillImageQueue"));
}

class FrameStillCamera final : public StillCamera
{
public:
    bool hasVideoInput() const override
    {
        const auto device = cameras().defaultVideoDevice();
        return device && cameras().deviceInput(device->uniqueID).made;
    }

    std::unique_ptr<CaptureStream> openPreview() override { return openDefaultStream(); }

    void captureStill(QObject *context, std::function<void(const QImage &)> done) override
    {
        ++g_shotsTaken;
        std::unique_ptr<CaptureStream> opened = g_shotsFail ? nullptr : openDefaultStream();
        if (!opened) {
            QTimer::singleShot(0, context, [done = std::move(done)] { done(QImage()); });
            return;
        }
        // The stream lives until its first frame has reached the main thread, which then closes it.
        // A camera that never delivers (one that fails to start) gives up after kShotWait: the
        // stream is closed and the shot is a null image.
        auto holder = std::make_shared<std::unique_ptr<CaptureStream>>(std::move(opened));
        auto taken = std::make_shared<std::atomic<bool>>(false);
        QPointer<QObject> guard(context);
        (*holder)->setFrameHandler([holder, taken, guard, done](const QImage &frame) {
            if (taken->exchange(true))
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [holder, guard, done, frame] {
                    std::unique_ptr<CaptureStream> stream = std::move(*holder);
                    stream->stop();
                    if (guard)
                        done(frame);
                },
                Qt::QueuedConnection);
        });
        (*holder)->start();
        QTimer::singleShot(kShotWait, QCoreApplication::instance(), [holder, taken, guard, done = std::move(done)] {
            if (taken->exchange(true))
                return;
            std::unique_ptr<CaptureStream> stream = std::move(*holder);
            stream->stop();
            if (guard)
                done(QImage());
        });
    }
};

} // namespace

StillCamera &stillCamera()
{
    static FrameStillCamera camera;
    return camera;
}

namespace sim {
void setStillShotsFail(bool fail) { g_shotsFail = fail; }
int stillShotsTaken() { return g_shotsTaken; }
void resetStillCapture()
{
    g_shotsFail = false;
    g_shotsTaken = 0;
}
} // namespace sim

} // namespace platform
