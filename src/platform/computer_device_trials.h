#pragma once
// Tests: this computer's own camera and sound input, chosen as their settings choose them
// (TESSIV_CAMERA=real, TESSIV_AUDIO_INPUT=real), made to act as missing or as a device that
// cannot be opened, whatever this computer has. Only tests set a trial; the platform's camera and
// sound input code reads it to act the trial out. No code outside the platform includes this file,
// and while no trial is set the devices are as their settings choose them.
#include <optional>

namespace platform::sim {

enum class ComputerDeviceTrial { missing, cannotOpen };

// Nothing: back to the device the setting chooses.
void setComputerCameraTrial(std::optional<ComputerDeviceTrial> trial);
void setComputerSoundInputTrial(std::optional<ComputerDeviceTrial> trial);
std::optional<ComputerDeviceTrial> computerCameraTrial();
std::optional<ComputerDeviceTrial> computerSoundInputTrial();

// The names the devices of a cannot-be-opened trial go by.
inline constexpr const char *kTrialCameraName = "Trial Camera";
inline constexpr const char *kTrialSoundInputName = "Trial Sound Input";

} // namespace platform::sim
