#pragma once
// The one audio-input listener of the process, shared by the microphone-and-speaker and the
// headphone tests. It records the default input (44100 Hz, 16-bit signed, mono, three buffers of
// 32768 bytes, level metering on), keeps a copy of the newest recorded buffer, and answers the
// input level and the dominant frequency of that buffer: Hamming window, zero padding to a
// 32768-point real FFT, magnitudes, the 2nd and 3rd harmonics summed onto each bin, the first
// strongest bin. The FFT configuration is made once with the listener, and the window weights
// once per buffer length (the same length every time while recording): a reading computes no
// cosine.
#include "platform/audio.h"

#include <QRecursiveMutex>
#include <complex>
#include <cstdlib>
#include <memory>
#include <vector>

class QKListener
{
public:
    static constexpr int kBufferBytes = 32768;
    static constexpr int kBufferCount = 3;
    static constexpr int kFftSize = 32768;
    static constexpr int kBins = kFftSize / 2; // bins analysed (the Nyquist bin is not)

    // The shared instance, made on first demand (under the class lock) and kept for the life of
    // the process.
    static QKListener *sharedListener();
    // Makes the shared instance when there is none and returns it; once one exists, nullptr:
    // a second listener is never made.
    static QKListener *allocWithZone();
    QKListener *copyWithZone() { return this; }

    QKListener(const QKListener &) = delete;
    QKListener &operator=(const QKListener &) = delete;
    ~QKListener();

    // Makes the input queue when there is none, then starts it; false when no queue could be made
    // or started (no input device, or one that cannot be opened).
    bool listen();
    // Stops the queue at once; queue and buffers are kept.
    void pause();
    // Disposes of the queue at once; the next listen makes a new one. The newest buffer stays.
    void stop();
    // A queue exists and says it runs.
    bool isListening() const;
    // Linear levels of the input (0..1) while listening, else 0.
    float averagePower();
    float peakPower();
    // The level records (one per channel) refreshed, while listening; else nullptr.
    const platform::AudioQueueLevelMeterState *levels();
    void updateLevels();

    // The dominant frequency of the newest buffer in Hz; 0 before the first buffer.
    float frequency();
    // The magnitudes and harmonic sums the last reading left.
    const double *freq_db() const { return m_freqDb.get(); }
    const double *freq_db_harmonic() const { return m_freqDbHarmonic.get(); }

    // Replaces the newest buffer (the input callback; under the listener's lock).
    void setAudioBuffer(const qint16 *samples, quint32 length);

    // The analysis of one buffer of `length` bytes; the samples are windowed in place.
    static double hamming_window(qint16 n, qint16 totalSamples);
    void performWindow(qint16 *samples, quint32 totalSamples);
    void performFFT(const qint16 *samples, quint32 totalSamples);
    void addHarmonics();
    quint32 findTopSpike() const;
    float getFreqFromBuffer(qint16 *samples, quint32 length);

    const platform::AudioStreamBasicDescription &format() const { return m_format; }

private:
    QKListener();
    void setupQueue();
    void setupFormat();
    void setupBuffers();
    void setupMetering();

    std::unique_ptr<platform::AudioQueueLevelMeterState[]> m_levels;
    std::unique_ptr<platform::AudioInputQueue> m_queue;
    platform::AudioStreamBasicDescription m_format;

    QRecursiveMutex m_lock; // guards m_audioData and m_audioDataLen
    std::unique_ptr<qint16[]> m_audioData;
    quint32 m_audioDataLen = 0;

    // Analysis arrays: fixed for the life of the listener, used by the reading thread only.
    std::unique_ptr<float[]> m_inFft;
    std::unique_ptr<std::complex<float>[]> m_outFft;
    std::unique_ptr<double[]> m_freqDb;
    std::unique_ptr<double[]> m_freqDbHarmonic;
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    std::unique_ptr<void, FreeDeleter> m_fftConfig; // KISS FFT's real forward configuration
    std::vector<double> m_window;                   // hamming_window(n, m_window.size())
};
