#pragma once
// Inside the stand-in: the simulated Mac's sound as the profile describes it, and the hooks the
// machine calls when it loads a profile.
#include "platform/sim_audio_control.h"

#include <QVariant>
#include <optional>

namespace platform::sim {

struct AudioConfig
{
    std::optional<AudioObjectID> outputDevice;
    std::optional<quint32> dataSource;
    AudioOutputState output;
    SpeakerModel left, right;
    // The headphones' channels, heard by the microphone while the data source is "hdpn" (the
    // operator holds them to it); the speakers are silent then.
    SpeakerModel headphoneLeft, headphoneRight;
    MicrophoneModel microphone;
    double roomNoise = 0;
};

// The profile's "audio" section (invalid: the machine has no sound devices). Throws
// ProfileFieldError on a bad field.
AudioConfig parseAudioConfig(const QVariant &section);
// The machine was (re)loaded: the sound starts again from the profile at its next use.
void audioMachineReloaded();

} // namespace platform::sim
