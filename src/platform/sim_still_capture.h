#pragma once
// Control of the simulated Mac's still pictures, for tests: make shots fail and count them.
namespace platform::sim {

// While set, every still shot fails (the completion gets a null image).
void setStillShotsFail(bool fail);
// Shots taken since the last reset, failed ones included.
int stillShotsTaken();
void resetStillCapture();

} // namespace platform::sim
