// The computer's own cameras through Qt Multimedia (TESSIV_CAMERA=real). Qt 6.4 asks no camera
// permission of its own, so access counts as authorised. One capture session per device feeds
// every stream opened on it, and tells each of them when the device reports an error.
#include "platform/camera_sources.h"
#include "platform/computer_device_trials.h"
#include "platform/frame_queue.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Lists the video inputs anew on each call and compares each device's byte ID, read as UTF-8, with
// the given ID; the first equal one wins.
std::optional<QCameraDevice> deviceWithId(const QString &uniqueID)
{
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (QString::fromUtf8(d.id()) == uniqueID)
            return d;
    return std::nullopt;
}

// Picks the first format whose resolution equals the size exactly; pixel format and frame rate
// play no part, and a size the device lacks gives nothing.
std::optional<QCameraFormat> formatOfSize(const QCameraDevice &device, QSize size)
{
    for (const QCameraFormat &f : device.videoFormats())
        if (f.resolution() == size)
            return f;
    return std::nullopt;
}

// One device's capture session, shared by its streams; lives on the thread that opened it.
class DeviceSession
{
public:
    // The camera feeds the session, whose frames go to the sink; the sink's frames and the
    // camera's errors are then spread to the streams that joined.
    explicit DeviceSession(const QCameraDevice &device) : m_camera(device)
    {
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        // A direct connection runs offer on whichever thread emits the frame, which is why the
        // queue list is read under the mutex.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
                         [this](const QVideoFrame &frame) { offer(frame); }, Qt::DirectConnection);
        // Only real errors are passed on; NoError signals are dropped.
        QObject::connect(&m_camera, &QCamera::errorOccurred, &m_camera,
                         [this](QCamera::Error error, const QString &text) {
                             if (error != QCamera::NoError)
                                 fault(text);
                         });
    }

    // The first stream to join sets up the camera from its own settings and starts it; later
    // streams share the running camera, and their preset and focus mode are not applied.
    void join(FrameQueue *queue, const CaptureSettings &settings, CaptureStream::FaultHandler onFault)
    {
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            first = m_queues.isEmpty();
            m_queues.append(queue);
            m_faultHandlers[queue] = std::move(onFault);
        }
        if (!first)
            return;
        // When no device format matches the preset's size, the camera keeps the format it has.
        if (const auto format = formatOfSize(m_camera.cameraDevice(), presetSize(settings.preset)))
            m_camera.setCameraFormat(*format);
        // A locked focus mode means manual focus, any other mode automatic; a mode the camera does
        // not support is left unset.
        const auto focus = settings.focusMode == CameraFocusMode::locked ? QCamera::FocusModeManual
                                                                          : QCamera::FocusModeAuto;
        if (m_camera.isFocusModeSupported(focus))
            m_camera.setFocusMode(focus);
        m_camera.start();
    }
    // The camera is stopped only when the last stream leaves; the session lives on while a stream
    // holds it, so a later join starts the camera again.
    void leave(FrameQueue *queue)
    {
        bool last = false;
        {
            std::lock_guard lock(m_mutex);
            m_queues.removeAll(queue);
            m_faultHandlers.erase(queue);
            last = m_queues.isEmpty();
        }
        if (last)
            m_camera.stop();
    }

private:
    // Each queue gets a function that turns the frame into an image when called, rather than an
    // image made here.
    void offer(const QVideoFrame &frame)
    {
        std::lock_guard lock(m_mutex);
        for (FrameQueue *q : std::as_const(m_queues))
            q->offer([frame] { return frame.toImage(); });
    }
    void fault(const QString &text)
    {
        // Handlers are copied under the lock and called after it is released, so a handler may
        // stop its stream, which takes the same mutex in leave, without deadlocking.
        std::vector<CaptureStream::FaultHandler> handlers;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &[queue, handler] : m_faultHandlers)
                if (handler)
                    handlers.push_back(handler);
        }
        for (const auto &handler : handlers)
            handler(text.isEmpty() ? QStringLiteral("The camera reported an error.") : text);
    }

    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::mutex m_mutex;
    // The queue pointers belong to the streams, which remove them in leave before their queues
    // stop.
    QList<FrameQueue *> m_queues;
    std::map<FrameQueue *, CaptureStream::FaultHandler> m_faultHandlers;
};

// Streams of one device share a session. The map holds only weak pointers, so once every stream of
// a device is gone its session is destroyed and the next stream makes a new one.
std::shared_ptr<DeviceSession> sessionFor(const QCameraDevice &device)
{
    static std::map<QByteArray, std::weak_ptr<DeviceSession>> sessions;
    std::shared_ptr<DeviceSession> session = sessions[device.id()].lock();
    if (!session) {
        session = std::make_shared<DeviceSession>(device);
        sessions[device.id()] = session;
    }
    return session;
}

class QtCaptureStream final : public CaptureStream
{
public:
    // The queue's frame size is the explicit output size when set, else the preset's size.
    QtCaptureStream(std::shared_ptr<DeviceSession> session, const CaptureSettings &settings,
                    const QString &queueName)
        : m_session(std::move(session)), m_settings(settings),
          m_queue(queueName, settings.outputSize.value_or(presetSize(settings.preset)))
    {
    }
    ~QtCaptureStream() override { stop(); }

    void setFrameHandler(FrameHandler handler) override { m_queue.setHandler(std::move(handler)); }
    void setFaultHandler(FaultHandler handler) override { m_faultHandler = std::move(handler); }
    // The queue starts before joining so it is running when the first frame is offered. The
    // session keeps the fault handler set so far, so a handler set after start is not reached.
    void start() override
    {
        if (m_queue.isRunning())
            return;
        m_queue.start();
        m_session->join(&m_queue, m_settings, m_faultHandler);
    }
    // The session is left before the queue stops, so once leave returns no frame is offered to
    // this queue.
    void stop() override
    {
        if (!m_queue.isRunning())
            return;
        m_session->leave(&m_queue);
        m_queue.stop();
    }
    bool isRunning() const override { return m_queue.isRunning(); }
    QString queueName() const override { return m_queue.name(); }

private:
    std::shared_ptr<DeviceSession> m_session;
    CaptureSettings m_settings;
    FrameQueue m_queue;
    FaultHandler m_faultHandler;
};

// The camera of a cannot-be-opened trial: it is listed and takes streams, and each stream reports
// the error as it starts, as a device that another program holds does.
class TrialCaptureStream final : public CaptureStream
{
public:
    explicit TrialCaptureStream(QString queueName) : m_queueName(std::move(queueName)) {}
    void setFrameHandler(FrameHandler) override {}
    void setFaultHandler(FaultHandler handler) override { m_faultHandler = std::move(handler); }
    // The fault is reported synchronously inside start, once per start from a stopped state.
    void start() override
    {
        if (m_running)
            return;
        m_running = true;
        if (m_faultHandler)
            m_faultHandler(QStringLiteral("The camera device could not be opened."));
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    QString queueName() const override { return m_queueName; }

private:
    QString m_queueName;
    FaultHandler m_faultHandler;
    bool m_running = false;
};

const QString kTrialCameraID = QStringLiteral("trial-camera");

// The trial ID counts only while the cannot-open trial is active; under any other setting it is an
// unknown device.
bool isTrialCamera(const QString &uniqueID)
{
    return sim::computerCameraTrial() == sim::ComputerDeviceTrial::cannotOpen && uniqueID == kTrialCameraID;
}

class QtCameras final : public Cameras
{
public:
    bool isComputerDevice() const override { return true; }
    std::optional<CameraIdentity> defaultVideoDevice() const override
    {
        // Any active trial replaces the real default device: the missing trial gives none, any
        // other trial the trial camera with its name as both names.
        if (const auto trial = sim::computerCameraTrial()) {
            if (*trial == sim::ComputerDeviceTrial::missing)
                return std::nullopt;
            const QString name = QString::fromLatin1(sim::kTrialCameraName);
            return CameraIdentity{kTrialCameraID, name, name};
        }
        const QCameraDevice d = QMediaDevices::defaultVideoInput();
        if (d.isNull())
            return std::nullopt;
        return CameraIdentity{QString::fromUtf8(d.id()), d.description(), d.description()};
    }
    // Access always counts as authorised.
    int authorizationStatus() const override { return cameraAuthorized; }
    void requestAccess(std::function<void(bool granted)> answer) override
    {
        // The grant is answered from the global thread pool, not inside this call.
        QThreadPool::globalInstance()->start([answer = std::move(answer)] { answer(true); });
    }
    CameraDeviceInput deviceInput(const QString &uniqueID) const override
    {
        CameraDeviceInput input;
        // Only whether the device exists is set; no device is opened here.
        input.made = isTrialCamera(uniqueID) || deviceWithId(uniqueID).has_value();
        return input;
    }
    bool supportsPreset(const QString &uniqueID, CapturePreset preset) const override
    {
        const auto d = deviceWithId(uniqueID);
        // The trial camera has no real device, so it supports no preset.
        return d && formatOfSize(*d, presetSize(preset)).has_value();
    }
    std::unique_ptr<CaptureStream> openStream(const QString &uniqueID, const CaptureSettings &settings,
                                              const QString &queueName) override
    {
        if (isTrialCamera(uniqueID))
            return std::make_unique<TrialCaptureStream>(queueName);
        const auto d = deviceWithId(uniqueID);
        // An ID with no present device gives no stream.
        if (!d)
            return nullptr;
        return std::make_unique<QtCaptureStream>(sessionFor(*d), settings, queueName);
    }
};

} // namespace

// One instance serves the whole program, made on first use.
Cameras &computerCameras()
{
    static QtCameras instance;
    return instance;
}

} // namespace platform
