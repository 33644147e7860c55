#pragma once
// The default output device as the speaker tests use it: whether its sound goes to the built-in
// speakers, unmuting it and setting its channel volumes (falling back to the virtual master
// volume), and putting mute and volume back as they were once the test is over.
#include "platform/audio.h"

#include <optional>

class OutputDeviceControl
{
public:
    // The default output device (0 when it cannot be read) and its data source (nothing when it
    // cannot be read).
    struct Output
    {
        platform::AudioObjectID device = platform::kAudioObjectUnknown;
        std::optional<quint32> dataSource;
    };
    static Output readOutput();
    // The sound goes to the built-in speakers; any other data source, or none readable, is
    // another output.
    static bool isBuiltInSpeaker(const Output &output) { return output.dataSource == platform::kDataSourceInternalSpeaker; }

    // Unmutes the default output device and sets the volume of its left (element 1) and right
    // (element 2) channels; a channel that refuses is set through the virtual master volume at
    // the left value. True only when the device was read, the unmute succeeded and at least one
    // of the volume writes did.
    bool setVolume(float left, float right);
    // The headphone test's order: unmutes the default output device and sets its virtual master
    // volume through the hardware service; when the master
    // refuses, the volume of each channel (elements 1 and 2). True only when the device was read,
    // the unmute succeeded and the master or both channels took the volume.
    bool setMasterVolume(float volume);
    // The music test's order: unmutes the default output device, sets the virtual master volume
    // (through the object's own property, not the hardware service) and, when it refuses, the
    // left and right channels. True only when the device was read, the unmute succeeded and at
    // least one of the volume writes did.
    bool setVolumeMasterFirst(float volume);

    // Remembers the device's mute and volumes, once until restore (a second save keeps the first).
    void save();
    // Writes back what save() read, then forgets it; nothing when nothing is saved.
    void restore();
    bool hasSaved() const { return m_saved.has_value(); }

private:
    // Reads the default output device and unmutes it, logging what failed.
    struct Unmuted
    {
        quint32 device = 0;
        bool deviceRead = false;
        bool unmuted = false;
    };
    static Unmuted unmuteDefaultDevice();

    struct Saved
    {
        platform::AudioObjectID device = platform::kAudioObjectUnknown;
        std::optional<quint32> mute;
        std::optional<quint32> left, right, master;
    };
    std::optional<Saved> m_saved;
};
