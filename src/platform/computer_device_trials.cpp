/*
 * Holds the camera and sound-input trials as two atomic ints, -1 for none and otherwise the
 * trial's enum value, so tests and device code may set and read them from different threads.
 */
#include "platform/computer_device_trials.h"

#include <atomic>

namespace platform::sim {
namespace {

// -1: no trial; otherwise a ComputerDeviceTrial.
std::atomic<int> g_camera{-1};
std::atomic<int> g_soundInput{-1};

void store(std::atomic<int> &slot, std::optional<ComputerDeviceTrial> trial)
{
    slot = trial ? int(*trial) : -1;
}

std::optional<ComputerDeviceTrial> load(const std::atomic<int> &slot)
{
    const int value = slot;
    // Any negative value reads as no trial.
    return value < 0 ? std::nullopt : std::optional(ComputerDeviceTrial(value));
}

} // namespace

void setComputerCameraTrial(std::optional<ComputerDeviceTrial> trial) { store(g_camera, trial); }
void setComputerSoundInputTrial(std::optional<ComputerDeviceTrial> trial) { store(g_soundInput, trial); }
std::optional<ComputerDeviceTrial> computerCameraTrial() { return load(g_camera); }
std::optional<ComputerDeviceTrial> computerSoundInputTrial() { return load(g_soundInput); }

} // namespace platform::sim
