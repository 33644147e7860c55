#pragma once
// Tests: this computer's own camera and sound input, chosen as their settings choose them
// (TESSIV_CAMERA=real, TESSIV_AUDIO_INPUT=real), made to act as missing or as a device that
// cannot be opened, whatever this computer has. Program code never includes this file.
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
