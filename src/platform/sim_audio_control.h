#pragma once
// Control interface of the simulated Mac's sound: the default output device, the speakers, the
// microphone, the room, and the clock the simulated microphone records by. Program code never
// includes this file. A profile's "audio" section sets the state it starts with; reset() and
// useProfile() (sim_control.h) go back to it.
#include "platform/audio.h"

#include <QList>
#include <QString>
#include <optional>

namespace platform::sim {

// ---- The default output device ----

// The default output device's id; nothing: reading "dOut" fails.
void setDefaultOutputDevice(std::optional<AudioObjectID> device);
// Its data source ("ispk" speakers, "hdpn" headphones, another code); nothing: reading fails.
// Plugging headphones in or out switches it between "hdpn" and "ispk".
void setOutputDataSource(std::optional<quint32> code);
std::optional<quint32> outputDataSource();
// Makes every read or write of (selector, element) on the output device answer `status`
// (kAudioNoError takes the failure away). "vmvc" fails the same way through the hardware service.
void failAudioProperty(quint32 selector, quint32 element, OSStatus status);

struct AudioOutputState
{
    bool muted = false;
    float leftVolume = 0;  // "volm" element 1
    float rightVolume = 0; // "volm" element 2
};
AudioOutputState audioOutputState();
void setAudioOutputState(const AudioOutputState &state);

// Every write to the output device, in order, failed ones included.
struct AudioPropertyWrite
{
    AudioObjectID object = 0;
    AudioObjectPropertyAddress address;
    quint32 value = 0;             // the four bytes written (floats: audioBitsFloat)
    bool throughHardwareService = false;
    OSStatus status = kAudioNoError;
};
QList<AudioPropertyWrite> audioWriteLog();

// ---- Speakers, microphone, room ----

struct SpeakerModel
{
    bool working = true;
    double gain = 1.0;      // what reaches the microphone of a full-scale signal
    double harmonic2 = 0.0; // relative level of the 2nd harmonic of a full-scale tone
    double harmonic3 = 0.0; // of the 3rd
};
// The built-in speakers, and the headphones' channels (heard while the data source is "hdpn").
enum class Speaker { Left, Right, HeadphoneLeft, HeadphoneRight };
void setSpeaker(Speaker speaker, const SpeakerModel &model);
SpeakerModel speaker(Speaker speaker);

struct MicrophoneModel
{
    bool present = true; // without one no input queue can be made
    bool working = true; // a dead one records silence
    double gain = 1.0;
};
void setMicrophone(const MicrophoneModel &model);
// Room noise at the microphone: white, its RMS level as a fraction of full scale; the seed makes
// a run repeatable.
void setRoomNoise(double rms, quint64 seed = 1);

// Sounds the simulated speakers are playing now (players not yet finished or stopped).
int playingSounds();

// ---- Clock ----

// In virtual time the simulated microphone records, and players finish, only as advanceAudio
// moves the clock; advanceAudio returns once every running simulated input queue has delivered
// what falls due (on its own thread) and every player that ended has reported it.
void useVirtualAudioTime(bool on);
void advanceAudio(qint64 ms);

} // namespace platform::sim
