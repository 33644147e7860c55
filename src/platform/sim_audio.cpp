// The simulated Mac's sound. One acoustic world: the default output device with its properties,
// the sounds its two speakers play, and the microphone that hears them in the room. Players feed
// the world; simulated input queues record from it on threads of their own, by the real clock or,
// for tests, by a virtual one.
#include "platform/audio_input_buffers.h"
#include "platform/computer_device_trials.h"
#include "platform/sim_audio_world.h"
#include "platform/sim_machine.h"
#include "platform/wav_file.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace platform {
namespace sim {

namespace {

// The world's clock counts in samples at this rate. Virtual milliseconds convert through it, so 10
// ms is 441 samples. Players accept only WAV data at this rate, and input queues only take formats
// at this rate.
constexpr double kSampleRate = 44100.0;
// A queue records only once a whole chunk lies behind the clock. At 44100 Hz, 1024 samples is
// about 23.2 ms, so in virtual time an advance shorter than that may record nothing.
constexpr std::size_t kChunk = 1024; // samples the simulated microphone records at a time

// ---- Profile section ----

class Fields
{
public:
    // Wraps one object of the profile together with its dotted path, which prefixes every error.
    // Any value that is not a map throws at once, for example "audio.speakers: not an object".
    Fields(const QVariant &value, QString path) : p(std::move(path))
    {
        if (value.typeId() != QMetaType::QVariantMap)
            throw ProfileFieldError{p + QStringLiteral(": not an object")};
        m = value.toMap();
    }
    // A key that holds an invalid QVariant counts as absent, so the getters below return their
    // fallback for it.
    bool has(const QString &k) const { return m.contains(k) && m.value(k).isValid(); }
    QString field(const QString &k) const { return p + QLatin1Char('.') + k; }
    // Only LongLong and Double variants pass. A number written as the string "0.5" throws rather
    // than converting. A missing key returns the fallback as given.
    double number(const QString &k, double fallback) const
    {
        if (!has(k))
            return fallback;
        const int t = m.value(k).typeId();
        if (t != QMetaType::LongLong && t != QMetaType::Double)
            throw ProfileFieldError{field(k) + QStringLiteral(": not a number")};
        return m.value(k).toDouble();
    }
    // The negated comparison also rejects NaN. A missing key's fallback goes through the same
    // range check.
    double fraction(const QString &k, double fallback) const
    {
        const double v = number(k, fallback);
        if (!(v >= 0.0 && v <= 1.0))
            throw ProfileFieldError{field(k) + QStringLiteral(": not between 0 and 1")};
        return v;
    }
    bool boolean(const QString &k, bool fallback) const
    {
        if (!has(k))
            return fallback;
        if (m.value(k).typeId() != QMetaType::Bool)
            throw ProfileFieldError{field(k) + QStringLiteral(": not true or false")};
        return m.value(k).toBool();
    }
    // Packs four Latin-1 characters big-endian, the first in the high byte, so "abcd" gives
    // 0x61626364. A non-string value, or a string of any other length, throws.
    std::optional<quint32> code(const QString &k) const
    {
        if (!has(k))
            return std::nullopt;
        const QByteArray text = m.value(k).toString().toLatin1();
        if (m.value(k).typeId() != QMetaType::QString || text.size() != 4)
            throw ProfileFieldError{field(k) + QStringLiteral(": not a four-character code")};
        return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16)
             | (quint32(quint8(text[2])) << 8) | quint32(quint8(text[3]));
    }
    // Hands back the value unchecked, for building a nested Fields with its own path.
    QVariant raw(const QString &k) const { return m.value(k); }

private:
    QVariantMap m;
    QString p;
};

// An absent key gives a speaker that is not working and has zero gain, so it is silent. A present
// object defaults to working, gain 1 and no harmonics; the gain may be any number.
SpeakerModel speakerModel(const Fields &speakers, const QString &key)
{
    if (!speakers.has(key))
        return SpeakerModel{false, 0, 0, 0};
    const Fields f(speakers.raw(key), speakers.field(key));
    return {f.boolean(QStringLiteral("working"), true), f.number(QStringLiteral("gain"), 1.0),
            f.fraction(QStringLiteral("harmonic2"), 0.0), f.fraction(QStringLiteral("harmonic3"), 0.0)};
}

} // namespace

// Starts from a machine with nothing: no output device, silent speakers and no microphone. An
// invalid or null section returns exactly that.
AudioConfig parseAudioConfig(const QVariant &section)
{
    AudioConfig c;
    c.left = c.right = SpeakerModel{false, 0, 0, 0};
    c.microphone = MicrophoneModel{false, false, 0};
    if (!section.isValid() || section.isNull())
        return c;
    const Fields a(section, QStringLiteral("audio"));
    if (a.has(QStringLiteral("outputDevice"))) {
        const double id = a.number(QStringLiteral("outputDevice"), 0);
        // The id must be a whole number from 2 to 0xFFFFFFFF. For example, 2 passes, 1 and 2.5
        // throw, and 4294967296 throws.
        if (id < 2 || id != std::floor(id) || id > 0xFFFFFFFF)
            throw ProfileFieldError{a.field(QStringLiteral("outputDevice")) + QStringLiteral(": not a device id above 1")};
        c.outputDevice = AudioObjectID(id);
    }
    // An absent code leaves the data source empty, and then reading it through the hardware fails.
    c.dataSource = a.code(QStringLiteral("dataSource"));
    c.output.muted = a.boolean(QStringLiteral("muted"), false);
    // The single "volume" fraction sets both channels, and defaults to 0.5.
    c.output.leftVolume = c.output.rightVolume = float(a.fraction(QStringLiteral("volume"), 0.5));
    if (a.has(QStringLiteral("speakers"))) {
        const Fields s(a.raw(QStringLiteral("speakers")), a.field(QStringLiteral("speakers")));
        c.left = speakerModel(s, QStringLiteral("left"));
        c.right = speakerModel(s, QStringLiteral("right"));
    }
    // Headphones sound like the speakers unless the profile says otherwise.
    c.headphoneLeft = c.left;
    c.headphoneRight = c.right;
    // A headphones object replaces both channels. A side missing inside it becomes a silent
    // speaker, not a copy of that speaker.
    if (a.has(QStringLiteral("headphones"))) {
        const Fields h(a.raw(QStringLiteral("headphones")), a.field(QStringLiteral("headphones")));
        c.headphoneLeft = speakerModel(h, QStringLiteral("left"));
        c.headphoneRight = speakerModel(h, QStringLiteral("right"));
    }
    if (a.has(QStringLiteral("microphone"))) {
        const Fields m(a.raw(QStringLiteral("microphone")), a.field(QStringLiteral("microphone")));
        // The microphone is present as soon as the key exists. Its working flag defaults to true
        // and its gain to 1.0, and the gain has no range check.
        c.microphone = {true, m.boolean(QStringLiteral("working"), true), m.number(QStringLiteral("gain"), 1.0)};
    }
    // White-noise RMS as a fraction of full scale. It is 0 unless given.
    c.roomNoise = a.fraction(QStringLiteral("roomNoise"), 0.0);
    return c;
}

namespace {

// One playback in the world, timed in world samples: it is heard over [start, end), where end is
// start plus the sound's frame count. Once ended is set, render skips it and takeEnded drops it
// without reporting.
struct Sound
{
    quint64 id = 0;
    std::shared_ptr<const PcmSound> pcm;
    float pan = 0;
    qint64 start = 0; // world sample at which it began
    qint64 end = 0;
    // The QPointer becomes null when the player's context object is deleted, and then reportEnds
    // skips the callback.
    QPointer<QObject> context; // where the end is reported
    std::function<void()> onEnd;
    bool ended = false;
};

class SimInputQueue;

// A single process-wide instance. Every member is guarded by mutex except reloadPending. The
// changed condition wakes queue threads, stop() and advanceAudio whenever time, running state or
// recording progress moves.
class World
{
public:
    static World &instance()
    {
        static World w;
        return w;
    }

    std::mutex mutex;
    std::condition_variable changed;

    // The state as the profile leaves it; loaded again after a machine reload.
    void ensureLoaded(std::unique_lock<std::mutex> &)
    {
        // The lock parameter shows that the caller holds the world's mutex. Reloading happens only
        // after audioMachineReloaded has raised the flag.
        if (!reloadPending)
            return;
        reloadPending = false;
        // This takes the machine's lock while the world's is held. The flag is atomic so that it
        // can be raised under the machine's lock without taking the world's.
        const QVariant section = Machine::instance().with([](MachineState &s) { return s.audio; });
        AudioConfig c;
        try {
            c = parseAudioConfig(section);
        } catch (const ProfileFieldError &) {
            // A profile that fails to parse leaves the machine with no sound devices, the same as
            // having no audio section.
            c = parseAudioConfig(QVariant()); // the machine refused the profile already
        }
        config = c;
        failures.clear();
        writeLog.clear();
        for (Sound &s : sounds)
            s.ended = true; // a reload silences what played
        sounds.clear();
        // Reseeding to 1 makes the noise after each reload repeat from run to run.
        noiseRng.seed(1);
        // -1 never equals a chunk start, so the next render restarts the speakers' DC filters from
        // rest.
        renderedUpTo = -1;
    }

    // In virtual time the value is floor(ms × 44.1), so 10.5 ms gives 463. In real time it is the
    // seconds since the world was first used, times the rate, truncated.
    qint64 nowSamples() const
    {
        if (virtualTime)
            return qint64(std::floor(virtualMs * kSampleRate / 1000.0));
        const auto elapsed = std::chrono::steady_clock::now() - epoch;
        return qint64(std::chrono::duration<double>(elapsed).count() * kSampleRate);
    }

    // Mono samples the microphone records over [from, from + count).
    void render(qint64 from, std::size_t count, qint16 *out)
    {
        // Filter state carries over only when this chunk continues the previous render. A gap, or
        // a second queue rendering at another cursor, resets it to zero.
        if (from != renderedUpTo)
            dcLeft = dcRight = {};
        renderedUpTo = from + qint64(count);
        const bool headphones = config.dataSource == kDataSourceHeadphones;
        // Sound reaches the air only with a device, an internal-speaker or headphones data source,
        // and no mute. Otherwise the microphone hears only room noise.
        const bool audible = config.outputDevice && (config.dataSource == kDataSourceInternalSpeaker || headphones)
                          && !config.output.muted;
        const SpeakerModel &leftModel = headphones ? config.headphoneLeft : config.left;
        const SpeakerModel &rightModel = headphones ? config.headphoneRight : config.right;
        // Volumes are clamped here because setAudioOutputState stores any float.
        const double volL = std::clamp(double(config.output.leftVolume), 0.0, 1.0);
        const double volR = std::clamp(double(config.output.rightVolume), 0.0, 1.0);
        const MicrophoneModel &mic = config.microphone;
        std::normal_distribution<double> noise(0.0, 1.0);
        for (std::size_t i = 0; i < count; ++i) {
            const qint64 t = from + qint64(i);
            double left = 0, right = 0;
            if (audible) {
                for (const Sound &s : sounds) {
                    // A sound contributes only to the samples in [start, end) and only until it is
                    // marked ended.
                    if (s.ended || t < s.start || t >= s.end)
                        continue;
                    const PcmSound &p = *s.pcm;
                    const qint64 frame = t - s.start;
                    const double l = p.samples[frame * p.channels] / 32768.0;
                    // A mono source feeds the same sample to both sides.
                    const double r = p.channels > 1 ? p.samples[frame * p.channels + 1] / 32768.0 : l;
                    // This is a linear pan: only the far side is attenuated. For example, pan 0.5
                    // gives left ×0.5 and right ×1, and pan −1 silences the right.
                    left += l * (s.pan <= 0 ? 1.0 : 1.0 - s.pan);
                    right += r * (s.pan >= 0 ? 1.0 : 1.0 + s.pan);
                }
            }
            // Both speakers add at one microphone, so the recording is mono.
            const double heard = speakerOut(leftModel, left * volL, dcLeft)
                               + speakerOut(rightModel, right * volR, dcRight);
            // A dead microphone records exact zeros, with no room noise either.
            double v = mic.working ? heard * mic.gain : 0.0;
            if (mic.working && config.roomNoise > 0)
                v += noise(noiseRng) * config.roomNoise;
            // The result is scaled to 16 bits and clamped. For example, v = 1.0 gives 32768, which
            // clamps to 32767.
            out[i] = qint16(std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0)));
        }
    }

    // Ends that fall due at or before the clock, in the order they fall.
    QList<Sound> takeEnded()
    {
        // Sounds already marked ended (stopped, or reported by a player's timer) are dropped
        // without reporting. Only in virtual time are sounds past their end collected to be
        // reported here.
        QList<Sound> due;
        const qint64 now = nowSamples();
        for (auto it = sounds.begin(); it != sounds.end();) {
            if (it->ended) {
                it = sounds.erase(it);
            } else if (virtualTime && it->end <= now) {
                it->ended = true;
                due.append(*it);
                it = sounds.erase(it);
            } else {
                ++it;
            }
        }
        // Earliest end is reported first. Ties have no set order, since std::sort is not stable.
        std::sort(due.begin(), due.end(), [](const Sound &a, const Sound &b) { return a.end < b.end; });
        return due;
    }

    AudioConfig config;
    // Injected statuses keyed by (selector, element). They answer both reads and writes on the
    // output device.
    std::map<std::pair<quint32, quint32>, OSStatus> failures;
    QList<AudioPropertyWrite> writeLog;
    QList<Sound> sounds;
    // Ids start at 1, so a player's id of 0 matches no sound.
    quint64 nextSound = 1;
    std::mt19937_64 noiseRng{1};
    bool virtualTime = false;
    double virtualMs = 0;
    // Queues add themselves on construction and remove themselves on destruction. advanceAudio
    // waits on every queue in this list.
    QList<SimInputQueue *> queues;
    std::atomic<bool> reloadPending{true}; // set under the machine's lock, never the world's

private:
    // The previous input and output of a one-pole high-pass filter, one per speaker side.
    struct DcBlock
    {
        double x = 0, y = 0;
    };
    // A speaker: a small even and odd distortion, coupled through a capacitor (no DC reaches the
    // air), then its efficiency.
    static double speakerOut(const SpeakerModel &s, double x, DcBlock &dc)
    {
        // A broken speaker returns 0 and leaves its filter state untouched.
        if (!s.working)
            return 0.0;
        // For a full-scale cosine, x² = (1 + cos 2ωt)/2 and x³ = (3 cos ωt + cos 3ωt)/4. The
        // factors 2 and 4 therefore make harmonic2 and harmonic3 the levels of those harmonics.
        // The DC that x² adds is removed on the next line.
        const double distorted = x + 2.0 * s.harmonic2 * x * x + 4.0 * s.harmonic3 * x * x * x;
        // y[n] = x[n] − x[n−1] + 0.999·y[n−1]. A constant input yields a step that decays by 0.999
        // per sample.
        const double y = distorted - dc.x + 0.999 * dc.y;
        dc.x = distorted;
        dc.y = y;
        return y * s.gain;
    }

    // The real clock counts from the first call to World::instance.
    const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    qint64 renderedUpTo = -1;
    DcBlock dcLeft, dcRight;
};

// Runs without the world's lock. Each callback is invoked on its context object's thread with
// AutoConnection: directly if that is this thread, otherwise queued.
void reportEnds(QList<Sound> ended)
{
    for (Sound &s : ended) {
        if (!s.context || !s.onEnd)
            continue;
        QMetaObject::invokeMethod(s.context.data(), s.onEnd, Qt::AutoConnection);
    }
}

// ---- Input ----

class SimInputQueue : public BufferedInputQueue
{
public:
    // The queue registers here, but gets a thread only at its first start().
    SimInputQueue(const AudioStreamBasicDescription &format, AudioQueueInputCallback callback)
        : BufferedInputQueue(format, std::move(callback))
    {
        World &w = World::instance();
        std::lock_guard lock(w.mutex);
        w.queues.append(this);
    }
    // Quit and stop are set under the lock, so the loop sees them at its next check. Joining then
    // waits out any record() still running outside the lock.
    ~SimInputQueue() override
    {
        World &w = World::instance();
        {
            std::lock_guard lock(w.mutex);
            quit = true;
            setRunning(false);
            w.queues.removeAll(this);
        }
        w.changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // The cursor is set to the clock, so recording starts from now and not from the past. A second
    // start() while running changes nothing. One thread serves every start/stop cycle.
    OSStatus start() override
    {
        World &w = World::instance();
        {
            std::lock_guard lock(w.mutex);
            if (running())
                return kAudioNoError;
            cursor = w.nowSamples();
            setRunning(true);
        }
        if (!thread.joinable())
            thread = std::thread([this] { loop(); });
        w.changed.notify_all();
        return kAudioNoError;
    }
    // This waits until no chunk is being recorded outside the lock, so the partial buffers it
    // discards cannot be filled again meanwhile. The bool argument is not read.
    OSStatus stop(bool) override
    {
        World &w = World::instance();
        {
            std::unique_lock lock(w.mutex);
            setRunning(false);
            w.changed.wait(lock, [&] { return !busy; });
        }
        discardPartialBuffers();
        w.changed.notify_all();
        return kAudioNoError;
    }

    // Caught up with the clock (nothing whole is due): advanceAudio waits for this.
    bool caughtUp(const World &w) const
    {
        // With cursor 0, a clock at 1023 means caught up (0 + 1024 > 1023), while a clock at 1024
        // means one chunk is due.
        return !busy && (!running() || cursor + qint64(kChunk) > w.nowSamples());
    }

private:
    // Runs on the queue's own thread and holds the world's lock except while handing a chunk to
    // record().
    void loop()
    {
        World &w = World::instance();
        std::vector<qint16> chunk(kChunk);
        std::unique_lock lock(w.mutex);
        while (!quit) {
            if (!running() || cursor + qint64(kChunk) > w.nowSamples()) {
                // In virtual time, or while stopped, the thread sleeps until notified. In real
                // time it sleeps until the chunk falls due, at least 1 ms. For example, cursor 0
                // and clock 500 give (1024 − 500)/44100 ≈ 11.9 ms.
                if (w.virtualTime || !running()) {
                    w.changed.wait(lock);
                } else {
                    const double waitSeconds = double(cursor + qint64(kChunk) - w.nowSamples()) / kSampleRate;
                    w.changed.wait_for(lock, std::chrono::duration<double>(std::max(waitSeconds, 0.001)));
                }
                continue;
            }
            // Applies a pending reload before rendering, so a reloaded profile is heard from the
            // next chunk.
            w.ensureLoaded(lock);
            w.render(cursor, kChunk, chunk.data());
            cursor += qint64(kChunk);
            // busy lets stop() and caughtUp know that a chunk is in flight. The lock is released
            // so the queue's callbacks can call back into the world.
            busy = true;
            lock.unlock();
            record(chunk.data(), chunk.size());
            lock.lock();
            busy = false;
            // Wakes advanceAudio and stop(), which are waiting on busy and the cursor. A real-time
            // loop that has fallen behind records its due chunks back to back without sleeping.
            w.changed.notify_all();
        }
    }

    std::thread thread;
    bool quit = false; // guarded by the world's mutex
    bool busy = false; // recording outside the lock
    // The world sample at which the next chunk begins.
    qint64 cursor = 0;
};

class SimAudioInput : public AudioInput
{
public:
    std::unique_ptr<AudioInputQueue> newInput(const AudioStreamBasicDescription &format,
                                              AudioQueueInputCallback callback, OSStatus *status) override
    {
        // Writes the status only when a pointer was given, and returns an empty queue.
        auto fail = [&](OSStatus s) {
            if (status)
                *status = s;
            return std::unique_ptr<AudioInputQueue>();
        };
        {
            World &w = World::instance();
            std::unique_lock lock(w.mutex);
            w.ensureLoaded(lock);
            // The microphone is checked before the format, so with no microphone a bad format also
            // reports an invalid device.
            if (!w.config.microphone.present)
                return fail(kAudioQueueErrInvalidDevice);
        }
        // Only 44100 Hz, mono, 16-bit signed-integer linear PCM is accepted. Anything else gets
        // the four-character "fmt?" status.
        if (format.mFormatID != kAudioFormatLinearPCM || format.mSampleRate != kSampleRate
            || format.mChannelsPerFrame != 1 || format.mBitsPerChannel != 16
            || !(format.mFormatFlags & kLinearPCMFormatFlagIsSignedInteger))
            return fail(OSStatus(audioFourCC("fmt?")));
        if (status)
            *status = kAudioNoError;
        return std::make_unique<SimInputQueue>(format, std::move(callback));
    }
};

// ---- Output device ----

class SimAudioHardware : public AudioHardware
{
public:
    // The system object answers only the default-output-device selector. The device object answers
    // data source, mute, per-channel volume and virtual master volume, which reads as the louder
    // channel. For example, left 0.3 and right 0.7 read 0.7.
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &a, quint32 &value) override
    {
        World &w = World::instance();
        std::unique_lock lock(w.mutex);
        w.ensureLoaded(lock);
        const AudioConfig &c = w.config;
        if (object == kAudioObjectSystemObject) {
            if (a.mSelector != kAudioHardwarePropertyDefaultOutputDevice)
                return kAudioHardwareUnknownPropertyError;
            // With no device set, the system object reports unsupported operation rather than a
            // bad selector.
            if (!c.outputDevice)
                return kAudioHardwareUnsupportedOperationError;
            value = *c.outputDevice;
            return kAudioNoError;
        }
        if (!c.outputDevice || object != *c.outputDevice)
            return kAudioHardwareBadObjectError;
        // Injected failures are checked before the selector, so even an unknown selector answers
        // with the injected status.
        if (const OSStatus f = failure(w, a); f != kAudioNoError)
            return f;
        switch (a.mSelector) {
        case kAudioDevicePropertyDataSource:
            if (!c.dataSource)
                return kAudioHardwareUnknownPropertyError;
            value = *c.dataSource;
            return kAudioNoError;
        case kAudioDevicePropertyMute:
            value = c.output.muted ? 1 : 0;
            return kAudioNoError;
        case kAudioDevicePropertyVolumeScalar:
            // Only elements 1 and 2 carry volume; element 0 answers unknown property.
            if (a.mElement == 1 || a.mElement == 2) {
                value = audioFloatBits(a.mElement == 1 ? c.output.leftVolume : c.output.rightVolume);
                return kAudioNoError;
            }
            return kAudioHardwareUnknownPropertyError;
        case kAudioHardwareServiceDeviceProperty_VirtualMasterVolume:
            value = audioFloatBits(std::max(c.output.leftVolume, c.output.rightVolume));
            return kAudioNoError;
        default:
            return kAudioHardwareUnknownPropertyError;
        }
    }

    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &a, quint32 value) override
    {
        return set(object, a, value, false);
    }
    OSStatus serviceSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &a, quint32 value) override
    {
        return set(object, a, value, true);
    }

private:
    static OSStatus failure(const World &w, const AudioObjectPropertyAddress &a)
    {
        const auto it = w.failures.find({a.mSelector, a.mElement});
        return it == w.failures.end() ? kAudioNoError : it->second;
    }

    // Every write is logged with its status, failed ones included. A non-finite float becomes
    // level 0, and others are clamped to [0, 1], so 1.5 stores 1.0.
    static OSStatus set(AudioObjectID object, const AudioObjectPropertyAddress &a, quint32 value, bool service)
    {
        World &w = World::instance();
        std::unique_lock lock(w.mutex);
        w.ensureLoaded(lock);
        AudioConfig &c = w.config;
        OSStatus status = kAudioNoError;
        const float f = audioBitsFloat(value);
        const float level = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
        // Writes to the system object or any other id fail as bad objects.
        if (!c.outputDevice || object != *c.outputDevice)
            status = kAudioHardwareBadObjectError;
        else if (const OSStatus injected = failure(w, a); injected != kAudioNoError)
            status = injected;
        else if (a.mSelector == kAudioDevicePropertyMute && !service)
            c.output.muted = value != 0;
        else if (a.mSelector == kAudioDevicePropertyVolumeScalar && !service && a.mElement == 1)
            c.output.leftVolume = level;
        else if (a.mSelector == kAudioDevicePropertyVolumeScalar && !service && a.mElement == 2)
            c.output.rightVolume = level;
        else if (a.mSelector == kAudioHardwareServiceDeviceProperty_VirtualMasterVolume)
            c.output.leftVolume = c.output.rightVolume = level;
        else
            status = kAudioHardwareUnknownPropertyError;
        w.writeLog.append({object, a, value, service, status});
        return status;
    }
};

// ---- Player ----

QAudioFormat stereoFormat()
{
    // Interleaved two-channel 16-bit at 44.1 kHz, which is 4 bytes per frame and matches the
    // buffer built in playReal.
    QAudioFormat f;
    f.setSampleRate(int(kSampleRate));
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

bool realOutputWanted()
{
    // The environment variable is read on every call, and is compared with "real" ignoring case.
    return qEnvironmentVariable("TESSIV_AUDIO_OUTPUT").compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
}

// Each player owns m_context. Its timers, sink and buffer are parented to it, so deleting it frees
// them and cancels whatever is pending on it.
class SimAudioPlayer : public AudioPlayer
{
public:
    explicit SimAudioPlayer(std::shared_ptr<const PcmSound> pcm) : m_pcm(std::move(pcm)) {}
    // stop() marks the world's sound ended first. Deleting the context then drops the pending
    // timer and posted end reports, so finished never runs on a destroyed player.
    ~SimAudioPlayer() override
    {
        stop();
        delete m_context;
    }

    bool prepareToPlay() override { return true; }
    void setPan(float pan) override
    {
        // A non-finite pan becomes 0. The new pan also applies to the sound already playing;
        // m_sound 0 matches none.
        m_pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
        World &w = World::instance();
        std::lock_guard lock(w.mutex);
        for (Sound &s : w.sounds)
            if (s.id == m_sound)
                s.pan = m_pan;
    }
    float pan() const override { return m_pan; }
    bool play() override
    {
        // A player that is already playing keeps its playback; it does not restart.
        if (m_playing)
            return true;
        World &w = World::instance();
        qint64 remainingMs = 0;
        {
            std::unique_lock lock(w.mutex);
            w.ensureLoaded(lock);
            const qint64 now = w.nowSamples();
            // Prunes sounds that are ended and already past their end, so the list does not grow
            // with every play.
            w.sounds.erase(std::remove_if(w.sounds.begin(), w.sounds.end(),
                                          [&](const Sound &old) { return old.ended && old.end <= now; }),
                           w.sounds.end());
            Sound s;
            s.id = m_sound = w.nextSound++;
            s.pcm = m_pcm;
            s.pan = m_pan;
            s.start = w.nowSamples();
            s.end = s.start + m_pcm->frames();
            s.context = m_context;
            const quint64 id = s.id;
            // Carrying the id lets finished ignore an end from an earlier playback of this player.
            s.onEnd = [this, id] { finished(id); };
            w.sounds.append(s);
            // The duration is rounded up to whole milliseconds. For example, 44100 frames give
            // 1000 ms and 100 frames give ceil(2.27) = 3 ms.
            remainingMs = qint64(std::ceil(m_pcm->frames() * 1000.0 / kSampleRate));
            // In real time this timer ends and reports the sound. In virtual time advanceAudio
            // reports it through takeEnded instead.
            if (!w.virtualTime) {
                QTimer::singleShot(std::chrono::milliseconds(remainingMs), m_context, [this, id] {
                    World &world = World::instance();
                    {
                        std::lock_guard relock(world.mutex);
                        for (Sound &sound : world.sounds)
                            if (sound.id == id)
                                sound.ended = true;
                    }
                    finished(id);
                });
            }
        }
        m_playing = true;
        // The host copy takes its pan at this moment; later setPan calls do not reach it.
        playReal();
        return true;
    }
    void stop() override
    {
        // The sink is stopped even when not playing, since it may still be sounding after
        // finished().
        if (m_sink)
            m_sink->stop();
        if (!m_playing)
            return;
        m_playing = false;
        World &w = World::instance();
        std::lock_guard lock(w.mutex);
        // Marking the sound ended silences it at once. It is then dropped unreported, so stop()
        // never calls the finish handler.
        for (Sound &s : w.sounds)
            if (s.id == m_sound)
                s.ended = true;
        m_sound = 0;
    }
    bool isPlaying() const override { return m_playing; }
    // 22050 frames give 0.5 s.
    double duration() const override { return m_pcm->frames() / kSampleRate; }
    void setFinishHandler(std::function<void(bool)> handler) override { m_onFinish = std::move(handler); }

private:
    void finished(quint64 id)
    {
        // Both a stopped player and a stale id are ignored, so each playback reports at most once.
        if (!m_playing || id != m_sound)
            return; // stopped, or an earlier playback
        m_playing = false;
        m_sound = 0;
        // The handler may destroy this player (and start another): nothing of it is used after.
        if (const std::function<void(bool)> handler = m_onFinish)
            handler(true);
    }

    // The same sound, panned into a stereo buffer, on the machine's own output device.
    void playReal()
    {
        if (!realOutputWanted())
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        // Four bytes per frame: two channels of qint16.
        QByteArray stereo(m_pcm->frames() * 4, Qt::Uninitialized);
        auto *out = reinterpret_cast<qint16 *>(stereo.data());
        // The same linear pan law that render uses.
        const double gl = m_pan <= 0 ? 1.0 : 1.0 - m_pan, gr = m_pan >= 0 ? 1.0 : 1.0 + m_pan;
        for (int i = 0; i < m_pcm->frames(); ++i) {
            const qint16 l = m_pcm->samples[i * m_pcm->channels];
            const qint16 r = m_pcm->channels > 1 ? m_pcm->samples[i * m_pcm->channels + 1] : l;
            out[2 * i] = qint16(l * gl);
            out[2 * i + 1] = qint16(r * gr);
        }
        // Replaces the sink and buffer of any previous playback. A QPointer already nulled makes
        // the delete a no-op.
        delete m_sink;
        delete m_buffer;
        m_buffer = new QBuffer(m_context);
        m_buffer->setData(stereo);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(device, stereoFormat(), m_context);
        m_sink->start(m_buffer);
    }

    std::shared_ptr<const PcmSound> m_pcm;
    QObject *m_context = new QObject;
    float m_pan = 0;
    bool m_playing = false;
    quint64 m_sound = 0;
    std::function<void(bool)> m_onFinish;
    QPointer<QAudioSink> m_sink;
    QPointer<QBuffer> m_buffer;
};

} // namespace

// ---- Control ----

void audioMachineReloaded()
{
    // Only raises the flag. The world reloads from the profile at its next locked use through
    // ensureLoaded.
    World::instance().reloadPending = true;
}

// Applies any pending reload before f runs, so a change made here stays until the next machine
// reload.
template<class F>
static auto withWorld(F &&f)
{
    World &w = World::instance();
    std::unique_lock lock(w.mutex);
    w.ensureLoaded(lock);
    return f(w);
}

void setDefaultOutputDevice(std::optional<AudioObjectID> device)
{
    withWorld([&](World &w) { w.config.outputDevice = device; });
}
void setOutputDataSource(std::optional<quint32> code)
{
    withWorld([&](World &w) { w.config.dataSource = code; });
}
void failAudioProperty(quint32 selector, quint32 element, OSStatus status)
{
    withWorld([&](World &w) {
        // Passing kAudioNoError removes the injected failure instead of storing it.
        if (status == kAudioNoError)
            w.failures.erase({selector, element});
        else
            w.failures[{selector, element}] = status;
    });
}
AudioOutputState audioOutputState()
{
    return withWorld([](World &w) { return w.config.output; });
}
void setAudioOutputState(const AudioOutputState &state)
{
    withWorld([&](World &w) { w.config.output = state; });
}
QList<AudioPropertyWrite> audioWriteLog()
{
    return withWorld([](World &w) { return w.writeLog; });
}
static SpeakerModel &speakerOf(AudioConfig &c, Speaker which)
{
    switch (which) {
    case Speaker::Left: return c.left;
    case Speaker::Right: return c.right;
    case Speaker::HeadphoneLeft: return c.headphoneLeft;
    case Speaker::HeadphoneRight: return c.headphoneRight;
    }
    // Reached only for a value outside the enum, which falls back to the left speaker.
    return c.left;
}
void setSpeaker(Speaker which, const SpeakerModel &model)
{
    withWorld([&](World &w) { speakerOf(w.config, which) = model; });
}
SpeakerModel speaker(Speaker which)
{
    return withWorld([&](World &w) { return speakerOf(w.config, which); });
}
std::optional<quint32> outputDataSource()
{
    return withWorld([](World &w) { return w.config.dataSource; });
}
void setMicrophone(const MicrophoneModel &model)
{
    withWorld([&](World &w) { w.config.microphone = model; });
}
void setRoomNoise(double rms, quint64 seed)
{
    withWorld([&](World &w) {
        // A negative level becomes 0, and so does NaN, since std::max(0.0, NaN) returns its first
        // argument.
        w.config.roomNoise = std::max(0.0, rms);
        w.noiseRng.seed(seed);
    });
}
// Counts sounds neither ended nor past their end. In virtual time, a sound whose end has been
// reached is not counted even before advanceAudio reports it.
int playingSounds()
{
    return withWorld([](World &w) {
        const qint64 now = w.nowSamples();
        return int(std::count_if(w.sounds.begin(), w.sounds.end(),
                                 [&](const Sound &s) { return !s.ended && s.end > now; }));
    });
}

void useVirtualAudioTime(bool on)
{
    World &w = World::instance();
    {
        std::lock_guard lock(w.mutex);
        if (on == w.virtualTime)
            return;
        // Switching on freezes the clock at its current real position, so it does not jump.
        // Switching off reads the real clock again, which need not equal virtualMs.
        if (on)
            w.virtualMs = double(w.nowSamples()) * 1000.0 / kSampleRate;
        w.virtualTime = on;
    }
    // Wakes the queue threads so they switch between untimed and timed waiting.
    w.changed.notify_all();
}

// Does nothing in real time, and a negative step counts as 0. For example, advancing from 0 to 100
// ms puts the clock at 4410. A queue at cursor 0 then records chunks at 0, 1024, 2048 and 3072,
// and stops because 4096 + 1024 > 4410.
void advanceAudio(qint64 ms)
{
    World &w = World::instance();
    QList<Sound> ended;
    {
        std::unique_lock lock(w.mutex);
        if (!w.virtualTime)
            return;
        w.virtualMs += double(std::max<qint64>(0, ms));
        w.changed.notify_all();
        // The wait releases the lock so the queue threads can record. Each one notifies after
        // every chunk, which rechecks this predicate.
        w.changed.wait(lock, [&] {
            return std::all_of(w.queues.begin(), w.queues.end(), [&](const SimInputQueue *q) { return q->caughtUp(w); });
        });
        ended = w.takeEnded();
    }
    // Ends are reported after the lock is released, so finish handlers may call back into the
    // world or start new players.
    reportEnds(ended);
}

} // namespace sim

AudioHardware &audioHardware()
{
    // One instance per process, built at first use.
    static sim::SimAudioHardware instance;
    return instance;
}

std::unique_ptr<AudioInput> makeRealAudioInput(); // real_audio_input.cpp

AudioInput &audioInput()
{
    // Both the choice and the host input object are made once, at the first call. The host input
    // is built even when the simulated one is returned.
    static const bool computerChosen =
        qEnvironmentVariable("TESSIV_AUDIO_INPUT").compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
    static const std::unique_ptr<AudioInput> computer = makeRealAudioInput();
    static sim::SimAudioInput simulated;
    if (computerChosen || sim::computerSoundInputTrial())
        return *computer;
    return simulated;
}

std::unique_ptr<AudioPlayer> makeAudioPlayer(const QByteArray &data, QString *error)
{
    // When the data cannot be read, readWav has already filled the error.
    auto pcm = readWav(data, error);
    if (!pcm)
        return nullptr;
    // Other rates are refused rather than resampled; 48000 Hz data, for example, gives an error.
    if (pcm->sampleRate != int(sim::kSampleRate)) {
        if (error)
            *error = QStringLiteral("sample rate %1 Hz; the player needs 44100 Hz").arg(pcm->sampleRate);
        return nullptr;
    }
    return std::make_unique<sim::SimAudioPlayer>(std::make_shared<const PcmSound>(std::move(*pcm)));
}

} // namespace platform
