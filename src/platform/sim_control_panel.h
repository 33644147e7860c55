#pragma once
// The simulated Mac's control panel window (a part of the stand-in, opened by
// applicationDidFinishLaunching when TESSIV_CONTROL_PANEL=1). Program code never includes this.
class QObject;
class QWidget;

namespace platform::sim {

// The height of the Touch Bar strip, which on a machine with a Touch Bar keeps a row of this
// height at the bottom of the primary screen's usable area (platform::screenVisibleFrame).
inline constexpr int kTouchBarStripHeight = 60;

// Opens the panel (or returns the one that is open).
QWidget *openControlPanel();
// The open panel, or null.
QWidget *controlPanel();
// The panel's own window: events bound for it are the person's use of the panel, not input of
// the simulated Mac.
bool isControlPanelWindow(const QObject *object);

} // namespace platform::sim
