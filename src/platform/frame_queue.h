#pragma once
// The serial queue a capture stream delivers its frames on: one thread of its own and a single
// waiting slot. A frame offered while the handler is busy waits in the slot; a newer one replaces
// it, so late frames are dropped instead of piling up. Both camera sources deliver through it.
#include "platform/camera.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

class FrameQueue
{
public:
    // Makes the frame when the queue takes it up (a decoded picture, a video frame to convert).
    using FrameMaker = std::function<QImage()>;

    // `outputSize`: frames are fitted into this size (keeping their aspect ratio, centred on
    // black); an empty size keeps each frame's own.
    FrameQueue(QString name, QSize outputSize);
    ~FrameQueue();

    void setHandler(CaptureStream::FrameHandler handler);
    void start();
    // Stops delivering; waits for a handler that runs on the queue (unless called from it).
    void stop();
    bool isRunning() const;
    const QString &name() const { return m_name; }
    QSize outputSize() const { return m_outputSize; }

    // Any thread. Ignored while the queue is stopped.
    void offer(FrameMaker maker);
    // Blocks until no frame waits and the handler is idle.
    void waitIdle();
    // Frames replaced in the slot before the handler took them.
    int droppedFrames() const;

private:
    void run();
    QImage fitted(const QImage &frame);

    const QString m_name;
    const QSize m_outputSize;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    CaptureStream::FrameHandler m_handler;
    FrameMaker m_waiting;
    bool m_running = false;
    bool m_busy = false;
    bool m_quit = false;
    int m_dropped = 0;
    qint64 m_lastSourceKey = 0;
    QImage m_lastFitted;
};

// Fits a picture into `size` as the queues do (32-bit BGRA).
QImage fitFrame(const QImage &frame, QSize size);

} // namespace platform
