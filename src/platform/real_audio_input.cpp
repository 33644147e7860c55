// The machine's own microphone through Qt Multimedia, behind the same input queue as the
// simulated one: a QAudioSource (16-bit mono, 44100 Hz) living on a thread of its own, whose
// sound fills the queue's buffers there.
#include "platform/audio_input_buffers.h"
#include "platform/computer_device_trials.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

namespace platform {

namespace {

// Every QAudioSource call runs on the worker's thread through blocking queued calls, so start and
// stop return only when that thread has done its part, and they must not be called from that
// thread itself.
class RealInputQueue : public BufferedInputQueue
{
public:
    RealInputQueue(const AudioStreamBasicDescription &format, AudioQueueInputCallback callback,
                   const QAudioDevice &device, const QAudioFormat &audioFormat, bool opens = true)
        : BufferedInputQueue(format, std::move(callback)), m_device(device), m_format(audioFormat), m_opens(opens)
    {
        m_thread.setObjectName(QStringLiteral("audio input"));
        m_thread.start();
        // The worker has no parent so it can be moved to the thread; the source made in start
        // becomes its child there.
        m_worker = new QObject;
        m_worker->moveToThread(&m_thread);
    }
    // Capture stops first, then the worker is deleted on its own thread, then the thread ends.
    ~RealInputQueue() override
    {
        stop(true);
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    OSStatus start() override
    {
        if (running())
            return kAudioNoError;
        // The trial queue is made successfully but fails here, as a device that cannot be opened
        // does.
        if (!m_opens)
            return kAudioQueueErrInvalidDevice;
        // `started` may be captured by reference because the blocking call waits until the lambda
        // has run.
        bool started = false;
        setRunning(true);
        QMetaObject::invokeMethod(
            m_worker,
            [this, &started] {
                m_source = new QAudioSource(m_device, m_format, m_worker);
                QIODevice *io = m_source->start();
                // A source that gives no device or reports an error is deleted at once; start then
                // clears the running flag and reports an invalid device.
                if (!io || m_source->error() != QAudio::NoError) {
                    delete m_source;
                    m_source = nullptr;
                    return;
                }
                // Each readyRead takes all waiting bytes; two bytes are one 16-bit mono sample, so
                // 882 bytes give 441 samples, 10 ms at 44100 Hz, and an odd last byte is dropped.
                // The connection ends with the source.
                QObject::connect(io, &QIODevice::readyRead, m_source, [this, io] {
                    const QByteArray bytes = io->readAll();
                    record(reinterpret_cast<const qint16 *>(bytes.constData()), std::size_t(bytes.size() / 2));
                });
                started = true;
            },
            Qt::BlockingQueuedConnection);
        if (!started) {
            setRunning(false);
            return kAudioQueueErrInvalidDevice;
        }
        return kAudioNoError;
    }

    // The immediate flag is ignored: capture ends at once, and partial buffers are discarded after
    // the source is gone. With no source, nothing is deleted.
    OSStatus stop(bool) override
    {
        setRunning(false);
        QMetaObject::invokeMethod(
            m_worker,
            [this] {
                if (m_source) {
                    m_source->stop();
                    delete m_source;
                    m_source = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        discardPartialBuffers();
        return kAudioNoError;
    }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    bool m_opens; // false: the device of a cannot-be-opened trial
    QThread m_thread;
    QObject *m_worker = nullptr;
    QAudioSource *m_source = nullptr; // lives on m_thread
};

class RealAudioInput : public AudioInput
{
public:
    bool isComputerDevice() const override { return true; }
    // The missing trial names no device; any other trial gives the trial name.
    QString deviceName() const override
    {
        if (const auto trial = sim::computerSoundInputTrial())
            return *trial == sim::ComputerDeviceTrial::missing ? QString() : QString::fromLatin1(sim::kTrialSoundInputName);
        return QMediaDevices::defaultAudioInput().description();
    }

    std::unique_ptr<AudioInputQueue> newInput(const AudioStreamBasicDescription &format,
                                              AudioQueueInputCallback callback, OSStatus *status) override
    {
        const auto trial = sim::computerSoundInputTrial();
        // The cannot-open trial reports success here and fails later in start.
        if (trial == sim::ComputerDeviceTrial::cannotOpen) {
            if (status)
                *status = kAudioNoError;
            return std::make_unique<RealInputQueue>(format, std::move(callback), QAudioDevice(), QAudioFormat(), false);
        }
        // Any other trial uses a null device, which ends in the invalid-device status.
        const QAudioDevice device = trial ? QAudioDevice() : QMediaDevices::defaultAudioInput();
        QAudioFormat f;
        f.setSampleRate(int(format.mSampleRate));
        f.setChannelCount(int(format.mChannelsPerFrame));
        f.setSampleFormat(QAudioFormat::Int16);
        OSStatus result = kAudioNoError;
        // Only 16-bit linear PCM with one channel, at a rate the device supports, is accepted;
        // anything else gives the "fmt?" code, and null is returned whenever the status is not
        // success.
        if (device.isNull())
            result = kAudioQueueErrInvalidDevice;
        else if (format.mFormatID != kAudioFormatLinearPCM || format.mBitsPerChannel != 16
                 || format.mChannelsPerFrame != 1 || !device.isFormatSupported(f))
            result = OSStatus(audioFourCC("fmt?"));
        if (status)
            *status = result;
        if (result != kAudioNoError)
            return nullptr;
        return std::make_unique<RealInputQueue>(format, std::move(callback), device, f);
    }
};

} // namespace

std::unique_ptr<AudioInput> makeRealAudioInput()
{
    return std::make_unique<RealAudioInput>();
}

} // namespace platform
