// The simulated Mac's camera: its access authorisation, device inputs and presets, and the frames
// it films (a picture from a file its profile names, a picture set by a test, or a blank frame).
#include "platform/camera_sources.h"
#include "platform/frame_queue.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QRunnable>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;
using sim::onMachine;

// Only the machine's one default camera is known; any other unique ID, or no camera at all, fails
// this test.
bool isDefaultCamera(const MachineState &s, const QString &uniqueID)
{
    return s.camera && s.camera->uniqueID == uniqueID;
}

// The running streams of the simulated camera and the clock that films for them.
class SimFilm
{
public:
    static SimFilm &instance()
    {
        static SimFilm film;
        return film;
    }
    // An exit while a stream runs (the program's display gone during the camera exam) destroys
    // this object with its clock still filming: the clock stops first, so that it never films
    // from a picture store, or a machine, that is already gone.
    ~SimFilm()
    {
        // The thread is moved out under the lock, then woken and joined after the lock is
        // released, because runClock takes m_mutex to film and to wait. Joining while holding it
        // would never return. remove and setByHand follow the same order.
        std::thread finished;
        {
            std::lock_guard lock(m_mutex);
            m_stopClock = true;
            finished = std::move(m_clock);
        }
        m_clockChanged.notify_all();
        if (finished.joinable())
            finished.join();
    }

    void add(FrameQueue *queue)
    {
        std::lock_guard lock(m_mutex);
        m_queues.append(queue);
        // The joinable check keeps one clock thread at most; it starts with the first stream
        // unless frames are paced by hand.
        if (!m_byHand && !m_clock.joinable()) {
            m_stopClock = false;
            m_clock = std::thread([this] { runClock(); });
        }
    }
    void remove(FrameQueue *queue)
    {
        std::thread finished;
        {
            std::lock_guard lock(m_mutex);
            m_queues.removeAll(queue);
            // The clock stops only when the last stream leaves.
            if (m_queues.isEmpty() && m_clock.joinable()) {
                m_stopClock = true;
                finished = std::move(m_clock);
            }
        }
        m_clockChanged.notify_all();
        if (finished.joinable())
            finished.join();
    }
    void setByHand(bool byHand)
    {
        std::thread finished;
        {
            std::lock_guard lock(m_mutex);
            m_byHand = byHand;
            // Switching to by-hand stops the clock. Switching back restarts it only if streams are
            // running.
            if (byHand && m_clock.joinable()) {
                m_stopClock = true;
                finished = std::move(m_clock);
            } else if (!byHand && !m_queues.isEmpty() && !m_clock.joinable()) {
                m_stopClock = false;
                m_clock = std::thread([this] { runClock(); });
            }
        }
        m_clockChanged.notify_all();
        if (finished.joinable())
            finished.join();
    }
    // One frame of the current picture to every running stream.
    void film()
    {
        // The picture is fetched before m_mutex is taken, so the machine's lock and the picture
        // cache's lock are never taken inside it. Every queue gets the same image.
        const QImage picture = currentPicture();
        std::lock_guard lock(m_mutex);
        for (FrameQueue *q : std::as_const(m_queues))
            q->offer([picture] { return picture; });
    }
    QList<FrameQueue *> queues()
    {
        std::lock_guard lock(m_mutex);
        return m_queues;
    }

private:
    QImage currentPicture()
    {
        // A test's picture wins over the scene. A scene with no file in frameFiles, such as
        // "blank", films the blank frame.
        const auto [picture, file] = onMachine([](MachineState &s) {
            return std::pair{s.cameraState.picture, s.cameraState.frameFiles.value(s.cameraState.scene)};
        });
        if (!picture.isNull())
            return picture;
        if (file.isEmpty())
            return blank();
        std::lock_guard lock(m_pictureMutex);
        // Each file is read once and cached, a failed read as the blank frame, so its error is
        // printed once. Auto-transform applies the file's orientation.
        if (!m_pictures.contains(file)) {
            QImageReader reader(file);
            reader.setAutoTransform(true);
            QImage read = reader.read();
            if (read.isNull())
                std::fprintf(stderr, "Simulated camera: cannot read %s (%s); filming a blank frame\n",
                             qPrintable(file), qPrintable(reader.errorString()));
            m_pictures.insert(file, read.isNull() ? blank() : read.convertToFormat(QImage::Format_ARGB32));
        }
        return m_pictures.value(file);
    }
    static QImage blank()
    {
        static const QImage frame = [] {
            // A 640×480 dark grey frame, built once on first use.
            QImage f(640, 480, QImage::Format_ARGB32);
            f.fill(QColor(24, 24, 24));
            return f;
        }();
        return frame;
    }
    void runClock()
    {
        for (;;) {
            // The rate is read before each frame, so a change applies to the next interval; 30 fps
            // waits 33 333 µs. wait_for returns true only once m_stopClock is set, whether by
            // notify or at the timeout.
            const double rate = onMachine([](MachineState &s) { return s.cameraState.frameRate; });
            film();
            std::unique_lock lock(m_mutex);
            if (m_clockChanged.wait_for(lock, std::chrono::microseconds(qint64(1e6 / rate)),
                                        [this] { return m_stopClock; }))
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_clockChanged;
    QList<FrameQueue *> m_queues;
    std::thread m_clock;
    bool m_stopClock = false;
    bool m_byHand = false;
    std::mutex m_pictureMutex;
    QHash<QString, QImage> m_pictures;
};

class SimCaptureStream final : public CaptureStream
{
public:
    SimCaptureStream(QSize size, const QString &queueName) : m_queue(queueName, size) {}
    ~SimCaptureStream() override { stop(); }

    void setFrameHandler(FrameHandler handler) override { m_queue.setHandler(std::move(handler)); }
    void start() override
    {
        // Starting a running stream does nothing.
        if (m_queue.isRunning())
            return;
        m_queue.start();
        SimFilm::instance().add(&m_queue);
    }
    void stop() override
    {
        // The stream leaves the film before its queue stops, so the clock does not offer to a
        // stopped queue. The destructor runs this too; for a stream never added, removeAll finds
        // nothing.
        SimFilm::instance().remove(&m_queue);
        m_queue.stop();
    }
    bool isRunning() const override { return m_queue.isRunning(); }
    QString queueName() const override { return m_queue.name(); }

private:
    FrameQueue m_queue;
};

class SimCameras final : public Cameras
{
public:
    std::optional<CameraIdentity> defaultVideoDevice() const override
    {
        return onMachine([](MachineState &s) { return s.camera; });
    }
    int authorizationStatus() const override
    {
        return onMachine([](MachineState &s) { return s.cameraState.authorization; });
    }
    void requestAccess(std::function<void(bool granted)> answer) override
    {
        // A set access answer overrides the status; otherwise access is granted unless restricted
        // or denied. Only a not-determined status is changed by the request.
        const bool granted = onMachine([](MachineState &s) {
            sim::SimCamera &c = s.cameraState;
            const bool yes = c.accessAnswer.value_or(c.authorization != cameraRestricted
                                                     && c.authorization != cameraDenied);
            if (c.authorization == cameraNotDetermined)
                c.authorization = yes ? cameraAuthorized : cameraDenied;
            return yes;
        });
        // The answer always runs on a thread-pool thread, never inside requestAccess.
        QThreadPool::globalInstance()->start([answer = std::move(answer), granted] { answer(granted); });
    }
    CameraDeviceInput deviceInput(const QString &uniqueID) const override
    {
        return onMachine([&](MachineState &s) {
            CameraDeviceInput input;
            // The injected failure gives an input with neither made nor an error. A set input
            // error wins over the authorisation.
            if (!isDefaultCamera(s, uniqueID) || s.failures.contains(QStringLiteral("camera.deviceInput")))
                return input;
            if (!s.cameraState.inputError.isEmpty())
                input.errorDescription = s.cameraState.inputError;
            else
                input.made = s.cameraState.authorization == cameraAuthorized;
            return input;
        });
    }
    bool supportsPreset(const QString &uniqueID, CapturePreset preset) const override
    {
        return onMachine([&](MachineState &s) {
            // VGA is always supported on the default camera; 1280×720 only when its flag is set.
            return isDefaultCamera(s, uniqueID)
                   && (preset == CapturePreset::vga640x480 || s.cameraState.supports1280x720);
        });
    }
    std::unique_ptr<CaptureStream> openStream(const QString &uniqueID, const CaptureSettings &settings,
                                              const QString &queueName) override
    {
        if (!onMachine([&](MachineState &s) { return isDefaultCamera(s, uniqueID); }))
            return nullptr;
        // An explicit output size wins over the preset's size.
        return std::make_unique<SimCaptureStream>(settings.outputSize.value_or(presetSize(settings.preset)),
                                                  queueName);
    }
};

} // namespace

Cameras &simulatedCameras()
{
    static SimCameras instance;
    return instance;
}

namespace sim {

template<class F>
static void changeCamera(F f)
{
    // Runs f on the camera state inside the machine's lock.
    Machine::instance().with([&](MachineState &s) { f(s.cameraState); });
}

void setDefaultCamera(const std::optional<CameraIdentity> &camera)
{
    Machine::instance().with([&](MachineState &s) { s.camera = camera; });
}
void setCameraAuthorization(int status)
{
    changeCamera([&](SimCamera &c) { c.authorization = status; });
}
void setCameraAccessAnswer(std::optional<bool> granted)
{
    changeCamera([&](SimCamera &c) { c.accessAnswer = granted; });
}
void setCameraInputError(const QString &description)
{
    changeCamera([&](SimCamera &c) { c.inputError = description; });
}
void setCameraSupports1280x720(bool supported)
{
    changeCamera([&](SimCamera &c) { c.supports1280x720 = supported; });
}
void setCameraScene(const QString &scene)
{
    changeCamera([&](SimCamera &c) {
        c.scene = scene;
        // Choosing a scene drops any test picture, so the scene's file is filmed again.
        c.picture = QImage();
    });
}
void setCameraPicture(const QImage &picture)
{
    // Converted to ARGB32, the same format as pictures read from files.
    changeCamera([&](SimCamera &c) { c.picture = picture.convertToFormat(QImage::Format_ARGB32); });
}
void setCameraFramesPacedByHand(bool byHand) { SimFilm::instance().setByHand(byHand); }
void deliverCameraFrame() { SimFilm::instance().film(); }
void waitForCameraFrames()
{
    // The queues are copied under the lock and waited on without it, so the clock can keep filming
    // meanwhile.
    for (FrameQueue *q : SimFilm::instance().queues())
        q->waitIdle();
}
int runningCameraStreams() { return int(SimFilm::instance().queues().size()); }
int droppedCameraFrames()
{
    // Counts only streams still running; a stopped stream's drops are no longer included.
    int dropped = 0;
    for (FrameQueue *q : SimFilm::instance().queues())
        dropped += q->droppedFrames();
    return dropped;
}

} // namespace sim
} // namespace platform
