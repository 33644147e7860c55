// The camera family's shared parts: the choice of source, preset sizes and the frame queue.
#include "platform/camera_sources.h"
#include "platform/computer_device_trials.h"
#include "platform/frame_queue.h"

#include <QPainter>

#include <pthread.h>

namespace platform {

Cameras &cameras()
{
    // Picked once, on the first call; TESSIV_CAMERA is read only then.
    static Cameras &chosen = qgetenv("TESSIV_CAMERA") == "real" ? computerCameras() : simulatedCameras();
    // While a test sets a camera trial, the computer's cameras answer, whatever the setting chose.
    return sim::computerCameraTrial() ? computerCameras() : chosen;
}

QSize presetSize(CapturePreset preset)
{
    // Any preset other than hd1280x720 gives 640x480.
    return preset == CapturePreset::hd1280x720 ? QSize(1280, 720) : QSize(640, 480);
}

QImage fitFrame(const QImage &frame, QSize size)
{
    if (frame.isNull())
        return {};
    // An empty target keeps the frame's own size; only the format is converted.
    if (size.isEmpty() || frame.size() == size)
        return frame.convertToFormat(QImage::Format_ARGB32);
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::black);
    // Letterboxes: a 1920x1080 frame fitted into 640x480 scales to 640x360 and is drawn at (0,
    // 60), leaving black bands above and below.
    const QSize scaled = frame.size().scaled(size, Qt::KeepAspectRatio);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((size.width() - scaled.width()) / 2,
                                   (size.height() - scaled.height()) / 2),
                            scaled),
                      frame);
    return out;
}

FrameQueue::FrameQueue(QString name, QSize outputSize)
    : m_name(std::move(name)), m_outputSize(outputSize)
{
    m_thread = std::thread([this] { run(); });
}

FrameQueue::~FrameQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_running = false;
        m_waiting = nullptr;
    }
    m_changed.notify_all();
    // Destroyed on the queue's own thread, joining would wait on itself (std::thread throws), so
    // the thread is detached instead.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void FrameQueue::setHandler(CaptureStream::FrameHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void FrameQueue::start()
{
    std::lock_guard lock(m_mutex);
    m_running = true;
}

void FrameQueue::stop()
{
    std::unique_lock lock(m_mutex);
    m_running = false;
    m_waiting = nullptr;
    // On the queue's thread, as from inside the handler, m_busy stays true until the handler
    // returns, so waiting here would never end.
    if (m_thread.get_id() != std::this_thread::get_id())
        m_changed.wait(lock, [this] { return !m_busy; });
    m_changed.notify_all();
}

bool FrameQueue::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void FrameQueue::offer(FrameMaker maker)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // Replacing a frame the thread has not taken yet counts as one drop.
        if (m_waiting)
            ++m_dropped;
        m_waiting = std::move(maker);
    }
    m_changed.notify_all();
}

void FrameQueue::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy && !m_waiting; });
}

int FrameQueue::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

QImage FrameQueue::fitted(const QImage &frame)
{
    // The simulated camera offers the same picture again and again: fit it once.
    if (frame.cacheKey() == m_lastSourceKey && !m_lastFitted.isNull())
        return m_lastFitted;
    m_lastSourceKey = frame.cacheKey();
    m_lastFitted = fitFrame(frame, m_outputSize);
    return m_lastFitted;
}

void FrameQueue::run()
{
    // Thread names are cut to 15 characters, the limit the system takes besides the terminator.
    pthread_setname_np(pthread_self(), m_name.left(15).toUtf8().constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (m_quit)
            return;
        FrameMaker maker = std::move(m_waiting);
        m_waiting = nullptr;
        // Copied under the lock, so a handler set meanwhile applies from the next frame on.
        CaptureStream::FrameHandler handler = m_handler;
        m_busy = true;
        // The lock is released while the frame is made and handled, so offers can fill the slot
        // meanwhile.
        lock.unlock();
        const QImage frame = fitted(maker());
        if (handler && !frame.isNull())
            handler(frame);
        lock.lock();
        // Wakes stop() and waitIdle(), which wait for the handler to be idle.
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace platform
