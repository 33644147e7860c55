/*
 * Implements the process-wide audio-input listener. A static mutex guards the singleton. The
 * recording queue's callback copies each filled buffer into m_audioData under m_lock, and the
 * frequency analysis runs on the caller's thread from a copy of that buffer. listen builds the
 * queue on first use, with its format, three buffers and metering, then starts it; stop discards
 * the queue. frequency copies the buffer, then windows it, runs the FFT, folds in harmonics and
 * picks the top bin, reusing the fixed arrays and the cached window.
 */
#include "exams/media/qk_listener.h"

#include <kiss_fftr.h>

#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
QMutex &classLock()
{
    static QMutex lock;
    return lock;
}
QKListener *&sharedInstance()
{
    static QKListener *instance = nullptr;
    return instance;
}
} // namespace

// Lookup and creation share the class lock, so two threads asking at once get the same instance.
QKListener *QKListener::sharedListener()
{
    QMutexLocker lock(&classLock());
    if (!sharedInstance())
        sharedInstance() = new QKListener;
    return sharedInstance();
}

QKListener *QKListener::allocWithZone()
{
    QMutexLocker lock(&classLock());
    if (sharedInstance())
        return nullptr;
    sharedInstance() = new QKListener;
    return sharedInstance();
}

QKListener::QKListener()
    : m_audioData(new qint16[kBufferBytes]()), m_inFft(new float[kFftSize]()),
      m_outFft(new std::complex<float>[kFftSize]()), m_freqDb(new double[kBins]()),
      m_freqDbHarmonic(new double[kBins]()), m_fftConfig(kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr))
{
    setupFormat(); // the analysis reads the sample rate before any queue exists
}

QKListener::~QKListener()
{
    // The shared instance lives as long as the process; this only runs for it at exit.
    stop();
}

bool QKListener::listen()
{
    if (!m_queue)
        setupQueue();
    if (!m_queue)
        return false;
    if (m_queue->start() == platform::kAudioNoError)
        return true;
    // A queue whose device would not start is given up; the next listen tries a new one.
    m_queue.reset();
    return false;
}

void QKListener::pause()
{
    if (isListening())
        m_queue->stop(true);
}

void QKListener::stop()
{
    if (m_queue)
        m_queue.reset(); // disposes at once: no callback after this
}

bool QKListener::isListening() const
{
    if (!m_queue)
        return false;
    quint32 running = 0;
    return m_queue->getIsRunning(running) == platform::kAudioNoError && running != 0;
}

float QKListener::averagePower()
{
    const platform::AudioQueueLevelMeterState *l = levels();
    // Only the first channel's record is read; the mono format has exactly one.
    return l ? l[0].mAveragePower : 0.0f;
}

float QKListener::peakPower()
{
    const platform::AudioQueueLevelMeterState *l = levels();
    return l ? l[0].mPeakPower : 0.0f;
}

const platform::AudioQueueLevelMeterState *QKListener::levels()
{
    if (!isListening())
        return nullptr;
    updateLevels();
    return m_levels.get();
}

void QKListener::updateLevels()
{
    // Unlike levels, this does not check that the queue is running; it reads the meter whenever a
    // queue and the level array exist.
    if (m_queue && m_levels)
        m_queue->getCurrentLevelMeter(m_levels.get(), m_format.mChannelsPerFrame);
}

void QKListener::setAudioBuffer(const qint16 *samples, quint32 length)
{
    QMutexLocker lock(&m_lock);
    // length is in bytes and is capped at the array's capacity of 32768 two-byte samples. A
    // 32768-byte queue buffer is copied whole, giving 16384 samples.
    const quint32 bytes = std::min<quint32>(length, kBufferBytes * sizeof(qint16));
    if (bytes > 0)
        std::memcpy(m_audioData.get(), samples, bytes);
    m_audioDataLen = bytes;
}

float QKListener::frequency()
{
    // Copy under the lock, analyse outside it: the input callback is never held up.
    qint16 copy[kBufferBytes / sizeof(qint16)];
    quint32 length = 0;
    {
        QMutexLocker lock(&m_lock);
        // Only the first 32768 bytes are copied. That matches the local array, and the cap on
        // length equals one queue buffer.
        std::memcpy(copy, m_audioData.get(), kBufferBytes);
        length = std::min<quint32>(m_audioDataLen, kBufferBytes);
    }
    if (length == 0)
        return 0.0f;
    return getFreqFromBuffer(copy, length);
}

double QKListener::hamming_window(qint16 n, qint16 totalSamples)
{
    // Weights are 0.08 at both ends and close to 1.0 in the middle, for n from 0 to totalSamples -
    // 1.
    return 0.54 + (-0.46) * std::cos(n * (6.283185308 / (totalSamples - 1)));
}

void QKListener::performWindow(qint16 *samples, quint32 totalSamples)
{
    // Weights are recomputed only when the length changes. A full buffer always gives 16384
    // samples, so after the first reading the cache is reused.
    if (m_window.size() != totalSamples) {
        m_window.resize(totalSamples);
        for (quint32 n = 0; n < totalSamples; ++n)
            m_window[n] = hamming_window(qint16(n), qint16(totalSamples));
    }
    for (quint32 n = 0; n < totalSamples; ++n)
        samples[n] = qint16(samples[n] * m_window[n]); // truncated toward zero
}

void QKListener::performFFT(const qint16 *samples, quint32 totalSamples)
{
    // Entries past totalSamples keep the zero that getFreqFromBuffer wrote, which pads 16384
    // samples out to the 32768-point transform.
    for (quint32 n = 0; n < totalSamples && n < quint32(kFftSize); ++n)
        m_inFft[n] = float(samples[n]);
    if (!m_fftConfig)
        return;
    kiss_fftr(static_cast<kiss_fftr_cfg>(m_fftConfig.get()), m_inFft.get(),
              reinterpret_cast<kiss_fft_cpx *>(m_outFft.get()));
    constexpr double kScale = 0.00006103515625; // 2^-14
    // Bin k stands for k × 44100 / 32768 Hz, about 1.35 Hz per bin.
    for (int k = 0; k < kBins; ++k) {
        const double re = m_outFft[k].real();
        const double im = m_outFft[k].imag();
        m_freqDb[k] = std::sqrt(re * re + im * im) * kScale;
    }
}

void QKListener::addHarmonics()
{
    std::copy(m_freqDb.get(), m_freqDb.get() + kBins, m_freqDbHarmonic.get());
    // With divisor 2, round(j / 2) puts bins 2g-1 and 2g into group g, and bin 0 alone into group
    // 0. With divisor 3, group g holds bins 3g-1 to 3g+1. Each group's maximum is added to bin g,
    // so a tone at bin g with harmonics at 2g and 3g piles onto g.
    for (const double divisor : {2.0, 3.0}) {
        qint64 open = 0; // the group being collected
        qint32 maximum = 0;
        for (int j = 0; j < kBins; ++j) {
            const qint64 group = qint64(std::round(j / divisor)); // halves away from zero
            if (group > open) {
                m_freqDbHarmonic[open] += maximum;
                open = group;
                maximum = 0;
            }
            // maximum is a qint32, so fractions are dropped and magnitudes below 1 add nothing.
            maximum = qint32(std::max(m_freqDb[j], double(maximum)));
        }
        // The group still open after the last bin is not added.
    }
}

quint32 QKListener::findTopSpike() const
{
    double top = 0.0;
    quint32 index = 0;
    for (int k = 0; k < kBins; ++k) {
        // The strict comparison keeps the first of equal peaks, and all-zero sums give bin 0,
        // which is 0 Hz.
        if (m_freqDbHarmonic[k] > top) {
            top = m_freqDbHarmonic[k];
            index = quint32(k);
        }
    }
    return index;
}

float QKListener::getFreqFromBuffer(qint16 *samples, quint32 length)
{
    std::fill_n(m_inFft.get(), kFftSize, 0.0f);
    std::fill_n(m_outFft.get(), kFftSize, std::complex<float>());
    std::fill_n(m_freqDb.get(), kBins, 0.0);
    std::fill_n(m_freqDbHarmonic.get(), kBins, 0.0);
    // length is in bytes, so halving it gives the sample count.
    const quint32 n = std::min<quint32>(length / 2, kFftSize);
    // A window needs two samples at least (one has no defined weight): nothing to hear.
    if (n < 2)
        return 0.0f;
    performWindow(samples, n);
    performFFT(samples, n);
    addHarmonics();
    const quint32 peak = findTopSpike();
    // Bin 743, for example, gives 743 × 44100 / 32768 ≈ 999.9 Hz.
    return float(double(float(peak)) * m_format.mSampleRate * (1.0 / 32768.0));
}

void QKListener::setupFormat()
{
    m_format.mSampleRate = 44100.0;
    m_format.mFormatID = platform::kAudioFormatLinearPCM;
    m_format.mFormatFlags = platform::kLinearPCMFormatFlagIsSignedInteger | platform::kLinearPCMFormatFlagIsPacked;
    m_format.mBytesPerPacket = 2;
    m_format.mFramesPerPacket = 1;
    m_format.mBytesPerFrame = 2;
    m_format.mChannelsPerFrame = 1;
    m_format.mBitsPerChannel = 16;
    m_format.mReserved = 0;
}

void QKListener::setupQueue()
{
    if (m_queue)
        return;
    setupFormat();
    // The callback runs on the queue's own thread. It asks the queue it is given whether it
    // runs (the member may be changing on the caller's thread).
    m_queue = platform::audioInput().newInput(
        m_format,
        [this](platform::AudioInputQueue *queue, platform::AudioQueueBuffer *buffer) {
            quint32 running = 0;
            // Once the queue reports it has stopped, a buffer is neither copied nor enqueued
            // again, so buffers returned during stopping are dropped rather than recycled.
            if (queue->getIsRunning(running) != platform::kAudioNoError || !running)
                return;
            setAudioBuffer(static_cast<const qint16 *>(buffer->mAudioData), buffer->mAudioDataByteSize);
            queue->enqueueBuffer(buffer);
        },
        nullptr);
    if (!m_queue)
        return;
    setupBuffers();
    setupMetering();
}

void QKListener::setupBuffers()
{
    // A buffer that fails to allocate is skipped, so the queue may run with fewer than three.
    for (int i = 0; i < kBufferCount; ++i) {
        platform::AudioQueueBuffer *buffer = nullptr;
        if (m_queue->allocateBuffer(kBufferBytes, &buffer) == platform::kAudioNoError)
            m_queue->enqueueBuffer(buffer);
    }
}

void QKListener::setupMetering()
{
    // One zeroed level record per channel is made before metering is turned on.
    m_levels.reset(new platform::AudioQueueLevelMeterState[m_format.mChannelsPerFrame]());
    m_queue->setLevelMeteringEnabled(1);
}
