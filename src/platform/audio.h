#pragma once
// Sound: the Core Audio object properties of the default output device, the audio input queue
// (AudioToolbox) and a player of sound files with pan. Values of properties are four bytes; the
// property names are four-character codes.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <bit>
#include <functional>
#include <memory>

namespace platform {

using OSStatus = qint32;
using AudioObjectID = quint32;

constexpr quint32 audioFourCC(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16)
         | (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

inline constexpr OSStatus kAudioNoError = 0;
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(audioFourCC("who?"));
inline constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(audioFourCC("!obj"));
inline constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(audioFourCC("!dev"));
inline constexpr OSStatus kAudioHardwareUnsupportedOperationError = OSStatus(audioFourCC("unop"));
inline constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(audioFourCC("nope"));
inline constexpr OSStatus kAudioQueueErrInvalidBuffer = -66687;
inline constexpr OSStatus kAudioQueueErrBufferInQueue = -66686;
inline constexpr OSStatus kAudioQueueErrInvalidDevice = -66683;

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

inline constexpr quint32 kAudioHardwarePropertyDefaultOutputDevice = audioFourCC("dOut");
inline constexpr quint32 kAudioDevicePropertyDataSource = audioFourCC("ssrc");
inline constexpr quint32 kAudioDevicePropertyMute = audioFourCC("mute");
inline constexpr quint32 kAudioDevicePropertyVolumeScalar = audioFourCC("volm");
inline constexpr quint32 kAudioHardwareServiceDeviceProperty_VirtualMasterVolume = audioFourCC("vmvc");
inline constexpr quint32 kAudioObjectPropertyScopeGlobal = audioFourCC("glob");
inline constexpr quint32 kAudioDevicePropertyScopeOutput = audioFourCC("outp");
inline constexpr quint32 kAudioObjectPropertyElementMaster = 0;

// Data sources of the built-in output.
inline constexpr quint32 kDataSourceInternalSpeaker = audioFourCC("ispk");
inline constexpr quint32 kDataSourceHeadphones = audioFourCC("hdpn");

struct AudioObjectPropertyAddress
{
    quint32 mSelector = 0;
    quint32 mScope = 0;
    quint32 mElement = 0;
    friend bool operator==(const AudioObjectPropertyAddress &, const AudioObjectPropertyAddress &) = default;
};

// A four-byte property value holding a 32-bit float.
inline quint32 audioFloatBits(float value)
{
    return std::bit_cast<quint32>(value);
}
inline float audioBitsFloat(quint32 bits)
{
    return std::bit_cast<float>(bits);
}

class AudioHardware
{
public:
    virtual ~AudioHardware() = default;
    // AudioObjectGetPropertyData / AudioObjectSetPropertyData with a value of four bytes.
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                     quint32 &value) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                     quint32 value) = 0;
    // AudioHardwareServiceSetPropertyData: the hardware service (the virtual master volume).
    virtual OSStatus serviceSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                            quint32 value) = 0;
};

AudioHardware &audioHardware();

// ---- Audio input queue ----

inline constexpr quint32 kAudioFormatLinearPCM = audioFourCC("lpcm");
inline constexpr quint32 kLinearPCMFormatFlagIsSignedInteger = 4;
inline constexpr quint32 kLinearPCMFormatFlagIsPacked = 8;

struct AudioStreamBasicDescription
{
    double mSampleRate = 0;
    quint32 mFormatID = 0;
    quint32 mFormatFlags = 0;
    quint32 mBytesPerPacket = 0;
    quint32 mFramesPerPacket = 0;
    quint32 mBytesPerFrame = 0;
    quint32 mChannelsPerFrame = 0;
    quint32 mBitsPerChannel = 0;
    quint32 mReserved = 0;
};

// Linear levels of one channel: 0 silence, 1 full scale.
struct AudioQueueLevelMeterState
{
    float mAveragePower = 0;
    float mPeakPower = 0;
};

struct AudioQueueBuffer
{
    quint32 mAudioDataBytesCapacity = 0;
    void *mAudioData = nullptr;
    quint32 mAudioDataByteSize = 0;
};

class AudioInputQueue;
// Called on the queue's own thread with a filled buffer; the buffer is out of the queue until it
// is enqueued again.
using AudioQueueInputCallback = std::function<void(AudioInputQueue *queue, AudioQueueBuffer *buffer)>;

// One recording queue. Destroying it is AudioQueueDispose with immediate = true: it stops at
// once, and no callback runs once the destructor has returned.
class AudioInputQueue
{
public:
    virtual ~AudioInputQueue() = default;
    // The buffer belongs to the queue and lives as long as it.
    virtual OSStatus allocateBuffer(quint32 byteSize, AudioQueueBuffer **buffer) = 0;
    virtual OSStatus enqueueBuffer(AudioQueueBuffer *buffer) = 0;
    virtual OSStatus start() = 0;
    // Immediate: at once, dropping what was recorded into buffers not yet delivered.
    virtual OSStatus stop(bool immediate) = 0;
    // Property "aqrn": 1 while running.
    virtual OSStatus getIsRunning(quint32 &running) const = 0;
    // Property "aqme": level metering on (1) or off (0).
    virtual OSStatus setLevelMeteringEnabled(quint32 enabled) = 0;
    // Property "aqmv": the current levels, one record per channel.
    virtual OSStatus getCurrentLevelMeter(AudioQueueLevelMeterState *levels, quint32 channels) const = 0;
};

class AudioInput
{
public:
    virtual ~AudioInput() = default;
    // AudioQueueNewInput on the default input device; nothing and the status when it cannot be
    // made (no input device, a format it cannot record).
    virtual std::unique_ptr<AudioInputQueue> newInput(const AudioStreamBasicDescription &format,
                                                      AudioQueueInputCallback callback, OSStatus *status) = 0;
    // The sound comes from this computer's own input standing in for the Mac's microphone
    // (TESSIV_AUDIO_INPUT=real): a queue that cannot be made or started is this computer's lack.
    virtual bool isComputerDevice() const { return false; }
    // The name of the input device the next queue records from; empty when there is none.
    virtual QString deviceName() const { return {}; }
};

// The simulated microphone, or the machine's real one when TESSIV_AUDIO_INPUT is "real".
AudioInput &audioInput();

// ---- Sound file player ----

// Plays one sound file (WAV, 16-bit PCM, 44100 Hz, mono or stereo) on the default output, once.
// The finish handler runs on the thread that made the player when a playback reaches its end; it
// does not run after stop().
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;
    virtual bool prepareToPlay() = 0;
    // -1 fully left, 0 centred, +1 fully right.
    virtual void setPan(float pan) = 0;
    virtual float pan() const = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual double duration() const = 0; // seconds
    virtual void setFinishHandler(std::function<void(bool successfully)> handler) = 0;
};

// A player of the sound in `data`; nothing, and the reason in `error`, when the bytes are no
// sound it can play. The sound always reaches the simulated Mac's speakers; when
// TESSIV_AUDIO_OUTPUT is "real" it is also played on the machine's own output device.
std::unique_ptr<AudioPlayer> makeAudioPlayer(const QByteArray &data, QString *error = nullptr);

// ---- Sound file recorder ----

struct AudioRecorderSettings
{
    quint32 formatID = kAudioFormatLinearPCM;
    double sampleRate = 44100.0;
    quint32 channels = 1;
    quint32 bitDepth = 16;
    bool bigEndian = false;
    bool isFloat = false;
};

// A recorder of the default input into a Core Audio file (CAF).
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;
    // Creates the file with its header and no sound yet; false when it cannot be written.
    virtual bool prepareToRecord() = 0;
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    virtual QString path() const = 0;
};

std::unique_ptr<AudioRecorder> makeAudioRecorder(const QString &path, const AudioRecorderSettings &settings);

} // namespace platform
