#pragma once
// The capture devices (AVFoundation): the default video device, the camera access authorisation,
// device inputs, capture presets and live frames.
//
// Two sources stand behind this interface: the simulated Mac's camera (frames made from image
// files its profile names) and, with TESSIV_CAMERA=real, the computer's own camera through Qt
// Multimedia.
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct CameraIdentity
{
    QString uniqueID;
    QString localizedName;
    QString modelID;
};

// AVAuthorizationStatus for the video media type. The status is an integer: a system may answer
// a value outside these four.
enum CameraAuthorization : int {
    cameraNotDetermined = 0,
    cameraRestricted = 1,
    cameraDenied = 2,
    cameraAuthorized = 3,
};

// The outcome of making a device input for a camera: an input, an error (with its localised
// description), or neither (no device, or access not granted).
struct CameraDeviceInput
{
    bool made = false;
    QString errorDescription; // set only for an error
    bool hasError() const { return !made && !errorDescription.isEmpty(); }
};

enum class CapturePreset { vga640x480, hd1280x720 };

enum class CameraFocusMode { locked = 0, autoFocus = 1, continuousAutoFocus = 2 };

struct CaptureSettings
{
    CapturePreset preset = CapturePreset::vga640x480;
    // The output size; frames keep the preset's size when none is given.
    std::optional<QSize> outputSize;
    CameraFocusMode focusMode = CameraFocusMode::continuousAutoFocus;
};

// The pixel size of a preset.
QSize presetSize(CapturePreset preset);

// A live stream of one camera's frames. Frames reach the handler on the stream's own serial queue
// (a thread of its own, named when the stream is opened), as 32-bit BGRA images
// (QImage::Format_ARGB32 on a little-endian machine). A frame that arrives while the handler is
// still busy with the previous one waits in a single slot; a newer frame replaces it, so late
// frames are discarded rather than queued.
class CaptureStream
{
public:
    using FrameHandler = std::function<void(const QImage &frame)>;
    virtual ~CaptureStream() = default;

    // Set before start(); called on the stream's queue.
    virtual void setFrameHandler(FrameHandler handler) = 0;
    virtual void start() = 0;
    // Stops delivering: when it returns, the handler is not running and will not be called again
    // (a frame handled at that moment is finished first).
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual QString queueName() const = 0;
    // Set before start(): told, with the device's own description of the error, when the camera
    // cannot be opened or stops with an error. It may run on any thread, within start() as well.
    // The simulated Mac's camera never fails this way.
    using FaultHandler = std::function<void(const QString &error)>;
    virtual void setFaultHandler(FaultHandler handler) { Q_UNUSED(handler); }
};

class Cameras
{
public:
    virtual ~Cameras() = default;
    // The frames come from this computer's own camera standing in for the Mac's (TESSIV_CAMERA=real):
    // when it is missing or fails, that is this computer's lack, not the Mac's.
    virtual bool isComputerDevice() const { return false; }
    // Nothing when the machine has no camera.
    virtual std::optional<CameraIdentity> defaultVideoDevice() const = 0;

    // The camera access authorisation status (CameraAuthorization, or another value).
    virtual int authorizationStatus() const = 0;
    // Asks for camera access. The answer comes on another thread, once.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // Makes a device input for the camera with that unique identifier.
    virtual CameraDeviceInput deviceInput(const QString &uniqueID) const = 0;
    virtual bool supportsPreset(const QString &uniqueID, CapturePreset preset) const = 0;

    // A stream of the camera's frames; nothing when the camera cannot give one. Several streams
    // of one camera share the device.
    virtual std::unique_ptr<CaptureStream> openStream(const QString &uniqueID,
                                                      const CaptureSettings &settings,
                                                      const QString &queueName) = 0;
};

// The source chosen by TESSIV_CAMERA: "real" is the computer's camera, anything else the
// simulated Mac's.
Cameras &cameras();

} // namespace platform
