/*
 * Implements the queue shared by every recorder. allocateBuffer creates buffers owned for the
 * queue's whole life, and enqueueBuffer appends them to a first-in-first-out list. record fills
 * the front buffer, and when fewer than two bytes remain it pops the buffer and hands it to the
 * callback. The mutex guards the buffer lists and levels; m_running is atomic and is read without
 * the lock.
 */
#include "platform/audio_input_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

BufferedInputQueue::BufferedInputQueue(const AudioStreamBasicDescription &, AudioQueueInputCallback callback)
    : m_callback(std::move(callback))
{
}

bool BufferedInputQueue::owns(const AudioQueueBuffer *buffer) const
{
    return std::any_of(m_buffers.begin(), m_buffers.end(),
                       [&](const std::unique_ptr<OwnedBuffer> &b) { return &b->header == buffer; });
}

OSStatus BufferedInputQueue::allocateBuffer(quint32 byteSize, AudioQueueBuffer **buffer)
{
    if (!buffer || byteSize == 0)
        return kAudioQueueErrInvalidBuffer;
    auto owned = std::make_unique<OwnedBuffer>();
    // Storage is zero-filled and never resized, so mAudioData stays valid. The unique_ptr keeps
    // the header's address fixed while m_buffers grows.
    owned->storage.assign(byteSize, 0);
    owned->header.mAudioDataBytesCapacity = byteSize;
    owned->header.mAudioData = owned->storage.data();
    owned->header.mAudioDataByteSize = 0;
    std::lock_guard lock(m_mutex);
    *buffer = &owned->header;
    m_buffers.push_back(std::move(owned));
    return kAudioNoError;
}

OSStatus BufferedInputQueue::enqueueBuffer(AudioQueueBuffer *buffer)
{
    std::lock_guard lock(m_mutex);
    // A buffer not made by this queue is rejected. A buffer already waiting gives BufferInQueue
    // instead of a second entry.
    if (!owns(buffer))
        return kAudioQueueErrInvalidBuffer;
    if (std::find(m_enqueued.begin(), m_enqueued.end(), buffer) != m_enqueued.end())
        return kAudioQueueErrBufferInQueue;
    // The size is reset so a recycled buffer fills from its start.
    buffer->mAudioDataByteSize = 0;
    m_enqueued.push_back(buffer);
    return kAudioNoError;
}

OSStatus BufferedInputQueue::getIsRunning(quint32 &running) const
{
    running = m_running ? 1 : 0;
    return kAudioNoError;
}

OSStatus BufferedInputQueue::setLevelMeteringEnabled(quint32 enabled)
{
    std::lock_guard lock(m_mutex);
    m_metering = enabled != 0;
    // Turning metering off zeroes the last levels, so a later read reports silence.
    if (!m_metering)
        m_levels = {};
    return kAudioNoError;
}

OSStatus BufferedInputQueue::getCurrentLevelMeter(AudioQueueLevelMeterState *levels, quint32 channels) const
{
    if (!levels)
        return kAudioQueueErrInvalidBuffer;
    std::lock_guard lock(m_mutex);
    for (quint32 c = 0; c < channels; ++c)
        levels[c] = c == 0 ? m_levels : AudioQueueLevelMeterState{};
    return kAudioNoError;
}

void BufferedInputQueue::discardPartialBuffers()
{
    std::lock_guard lock(m_mutex);
    // Partly filled buffers stay enqueued but restart empty.
    for (AudioQueueBuffer *b : m_enqueued)
        b->mAudioDataByteSize = 0;
    m_levels = {};
}

void BufferedInputQueue::record(const qint16 *samples, std::size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_metering) {
            double sum = 0;
            int peak = 0;
            for (std::size_t i = 0; i < count; ++i) {
                sum += double(samples[i]) * samples[i];
                peak = std::max(peak, std::abs(int(samples[i])));
            }
            // The average is the RMS over 32768 and the peak is over 32767, capped at 1. Samples
            // all at -32768 give 1.0 for both.
            m_levels.mAveragePower = float(std::sqrt(sum / double(count)) / 32768.0);
            m_levels.mPeakPower = float(std::min(1.0, peak / 32767.0));
        }
    }
    std::size_t done = 0;
    // Clearing m_running mid-call stops delivery, and the remaining samples are dropped.
    while (done < count && m_running) {
        AudioQueueBuffer *full = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // With no free buffer, the rest of this batch is lost.
            if (m_enqueued.empty())
                return;
            AudioQueueBuffer *b = m_enqueued.front();
            // Room is counted in whole samples. A 1001-byte buffer takes 500 samples, and the
            // leftover single byte makes it full.
            const std::size_t room = (b->mAudioDataBytesCapacity - b->mAudioDataByteSize) / 2;
            const std::size_t n = std::min(room, count - done);
            std::memcpy(static_cast<char *>(b->mAudioData) + b->mAudioDataByteSize, samples + done, n * 2);
            b->mAudioDataByteSize += quint32(n * 2);
            done += n;
            if (b->mAudioDataBytesCapacity - b->mAudioDataByteSize < 2) {
                m_enqueued.pop_front();
                full = b;
            }
        }
        // Called after the lock is released, so the callback can call enqueueBuffer, which takes
        // the same non-recursive mutex, without deadlock.
        if (full && m_callback)
            m_callback(this, full);
    }
}

} // namespace platform
