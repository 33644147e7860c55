/*
 * Drives the default output device through the platform audio-hardware properties. readOutput
 * reports the device's data source. The three set methods unmute the device and write its volume,
 * each trying master and per-channel properties in a different order. save and restore take a
 * snapshot of mute and volumes and put it back. Each set call looks up the default device afresh
 * through unmuteDefaultDevice and succeeds only when that lookup, the unmute and its own volume
 * rule all held. m_saved is the only state, so save must come before a volume change for restore
 * to undo it.
 */
#include "exams/media/output_device_control.h"

#include "service/quenvo_log_sender.h"

using namespace platform;

namespace {

// Elements 1 and 2 are the left and right channels; the master element stands for the whole
// device.
constexpr AudioObjectPropertyAddress kDefaultOutput{kAudioHardwarePropertyDefaultOutputDevice,
                                                    kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster};
constexpr AudioObjectPropertyAddress kDataSource{kAudioDevicePropertyDataSource, kAudioDevicePropertyScopeOutput,
                                                 kAudioObjectPropertyElementMaster};
constexpr AudioObjectPropertyAddress kMute{kAudioDevicePropertyMute, kAudioDevicePropertyScopeOutput,
                                           kAudioObjectPropertyElementMaster};
constexpr AudioObjectPropertyAddress kLeftVolume{kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, 1};
constexpr AudioObjectPropertyAddress kRightVolume{kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, 2};
constexpr AudioObjectPropertyAddress kMasterVolume{kAudioHardwareServiceDeviceProperty_VirtualMasterVolume,
                                                   kAudioDevicePropertyScopeOutput, kAudioObjectPropertyElementMaster};

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// Returns nothing rather than 0 on a failed read, so callers can tell an unreadable property from
// a zero value.
std::optional<quint32> read(AudioObjectID object, const AudioObjectPropertyAddress &address)
{
    quint32 value = 0;
    if (audioHardware().getPropertyData(object, address, value) != kAudioNoError)
        return std::nullopt;
    return value;
}

} // namespace

OutputDeviceControl::Output OutputDeviceControl::readOutput()
{
    Output out;
    quint32 device = 0;
    // When the default device cannot be read, out.device stays kAudioObjectUnknown and the data
    // source is still requested for that id.
    if (audioHardware().getPropertyData(kAudioObjectSystemObject, kDefaultOutput, device) == kAudioNoError)
        out.device = device;
    out.dataSource = read(out.device, kDataSource);
    return out;
}

OutputDeviceControl::Unmuted OutputDeviceControl::unmuteDefaultDevice()
{
    AudioHardware &hw = audioHardware();
    Unmuted out;
    out.deviceRead = hw.getPropertyData(kAudioObjectSystemObject, kDefaultOutput, out.device) == kAudioNoError;
    // The unmute is attempted even when the device read failed, against device 0; deviceRead
    // records that case separately.
    out.unmuted = hw.setPropertyData(out.device, kMute, 0) == kAudioNoError;
    if (!out.unmuted)
        log(QStringLiteral("error while unmuting: "), 3);
    if (!out.deviceRead)
        log(QStringLiteral("get the default audio device failed"), 3);
    return out;
}

bool OutputDeviceControl::setVolume(float left, float right)
{
    AudioHardware &hw = audioHardware();
    const Unmuted unmute = unmuteDefaultDevice();
    const quint32 device = unmute.device;

    // Each channel, or the master volume in its place (at the left value, both times).
    bool volumeSet = false;
    const struct
    {
        const AudioObjectPropertyAddress &address;
        float value;
        const char *name;
    } channels[] = {{kLeftVolume, left, "left"}, {kRightVolume, right, "right"}};
    // A refusing channel falls back to the master volume at the left value. With left 0.3, right
    // 0.7 and a refusing right channel, the master ends at 0.3. A single successful write is
    // enough to set volumeSet.
    for (const auto &c : channels) {
        const OSStatus s = hw.setPropertyData(device, c.address, audioFloatBits(c.value));
        if (s == kAudioNoError) {
            log(QStringLiteral("set %1 volume successed: %2").arg(QLatin1String(c.name)).arg(0), 1);
            volumeSet = true;
            continue;
        }
        log(QStringLiteral("set %1 volume failed: %2, try to set kAudioObjectPropertyElementMaster to LEFT_VOLUME")
                .arg(QLatin1String(c.name))
                .arg(s),
            3);
        const OSStatus t = hw.serviceSetPropertyData(device, kMasterVolume, audioFloatBits(left));
        if (t == kAudioNoError)
            volumeSet = true;
        else
            log(QStringLiteral("set kAudioObjectPropertyElementMaster failed: %1").arg(t), 3);
    }
    return unmute.deviceRead && unmute.unmuted && volumeSet;
}

bool OutputDeviceControl::setVolumeMasterFirst(float volume)
{
    AudioHardware &hw = audioHardware();
    const Unmuted unmute = unmuteDefaultDevice();
    const quint32 device = unmute.device;

    bool volumeSet = false;
    const OSStatus master = hw.setPropertyData(device, kMasterVolume, audioFloatBits(volume));
    if (master == kAudioNoError) {
        log(QStringLiteral("set master volume successed"), 1);
        volumeSet = true;
    } else {
        log(QStringLiteral("set master volume failed: %1\ntry to set individually for both channels").arg(master), 3);
        const struct
        {
            const AudioObjectPropertyAddress &address;
            const char *name;
        } channels[] = {{kLeftVolume, "left"}, {kRightVolume, "right"}};
        for (const auto &c : channels) {
            // Either channel succeeding is enough, so a refused left channel with an accepted
            // right one still returns true when the unmute held.
            const OSStatus status = hw.setPropertyData(device, c.address, audioFloatBits(volume));
            if (status == kAudioNoError)
                volumeSet = true;
            else
                log(QStringLiteral("set %1 volume failed: %2").arg(QLatin1String(c.name)).arg(status), 3);
        }
    }
    return unmute.deviceRead && unmute.unmuted && volumeSet;
}

bool OutputDeviceControl::setMasterVolume(float volume)
{
    AudioHardware &hw = audioHardware();
    const Unmuted unmute = unmuteDefaultDevice();
    const quint32 device = unmute.device;
    const bool unmuted = unmute.deviceRead && unmute.unmuted;
    // A successful master write returns at once with the unmute outcome; the channels are only
    // written when it fails.
    const OSStatus master = hw.serviceSetPropertyData(device, kMasterVolume, audioFloatBits(volume));
    if (master == kAudioNoError) {
        log(QStringLiteral("set master volume successed"), 1);
        return unmuted;
    }
    log(QStringLiteral("set master volume failed: %1\ntry to set individually for both channels").arg(master), 3);
    // Unlike setVolumeMasterFirst, this fallback needs both channels: one refusal makes the result
    // false.
    bool bothSet = true;
    for (const auto &[address, name] : {std::pair{kLeftVolume, "left"}, std::pair{kRightVolume, "right"}}) {
        const OSStatus s = hw.setPropertyData(device, address, audioFloatBits(volume));
        if (s != kAudioNoError) {
            log(QStringLiteral("set %1 volume failed: %2").arg(QLatin1String(name)).arg(s), 3);
            bothSet = false;
        }
    }
    return unmuted && bothSet;
}

void OutputDeviceControl::save()
{
    if (m_saved)
        return;
    Saved s;
    quint32 device = 0;
    // With no readable default device nothing is saved, and a later restore then does nothing.
    if (audioHardware().getPropertyData(kAudioObjectSystemObject, kDefaultOutput, device) != kAudioNoError)
        return;
    s.device = device;
    s.mute = read(device, kMute);
    s.left = read(device, kLeftVolume);
    s.right = read(device, kRightVolume);
    // The master is read only when neither channel could be read, so a device with channel volumes
    // is restored through those alone.
    if (!s.left && !s.right)
        s.master = read(device, kMasterVolume);
    m_saved = s;
}

void OutputDeviceControl::restore()
{
    if (!m_saved)
        return;
    const Saved s = *m_saved;
    // The snapshot is dropped before any write, so a restore whose writes fail is not retried, a
    // second restore does nothing, and a new save can follow.
    m_saved.reset();
    AudioHardware &hw = audioHardware();
    // Volumes are written back before mute, as the raw quint32 values that were read. The status
    // of each write is ignored.
    if (s.left)
        hw.setPropertyData(s.device, kLeftVolume, *s.left);
    if (s.right)
        hw.setPropertyData(s.device, kRightVolume, *s.right);
    if (s.master)
        hw.serviceSetPropertyData(s.device, kMasterVolume, *s.master);
    if (s.mute)
        hw.setPropertyData(s.device, kMute, *s.mute);
    log(QStringLiteral("Output volume and mute restored"), 1);
}
