#pragma once
// Inside the stand-in: what every input queue does alike, whatever records the sound: the
// buffers, their order, the delivery of full ones to the callback and the level meter.
#include "platform/audio.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class BufferedInputQueue : public AudioInputQueue
{
public:
    BufferedInputQueue(const AudioStreamBasicDescription &format, AudioQueueInputCallback callback);

    OSStatus allocateBuffer(quint32 byteSize, AudioQueueBuffer **buffer) override;
    OSStatus enqueueBuffer(AudioQueueBuffer *buffer) override;
    OSStatus getIsRunning(quint32 &running) const override;
    OSStatus setLevelMeteringEnabled(quint32 enabled) override;
    OSStatus getCurrentLevelMeter(AudioQueueLevelMeterState *levels, quint32 channels) const override;

protected:
    // The recording thread: mono 16-bit samples into the enqueued buffers, in order; each full
    // buffer goes to the callback (outside every lock). Samples without a free buffer are lost,
    // as on a real queue whose client is late.
    void record(const qint16 *samples, std::size_t count);
    // Drops what partly filled buffers hold (an immediate stop).
    void discardPartialBuffers();
    void setRunning(bool running) { m_running = running; }
    bool running() const { return m_running; }

private:
    struct OwnedBuffer
    {
        AudioQueueBuffer header;
        std::vector<char> storage;
    };
    bool owns(const AudioQueueBuffer *buffer) const;

    AudioQueueInputCallback m_callback;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<OwnedBuffer>> m_buffers;
    std::deque<AudioQueueBuffer *> m_enqueued;
    std::atomic<bool> m_running{false};
    bool m_metering = false;
    AudioQueueLevelMeterState m_levels;
};

} // namespace platform
