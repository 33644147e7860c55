#pragma once
// Keys as the Mac names them: the virtual key code of key-down and flags-changed events (0 = A,
// 53 = Esc, 63 = fn, 122 = F1, ...) and the HID usage of the keyboard usage page (page 7) that the
// HID manager reports. Key events of this desktop are mapped by the physical key: the native scan
// code where the event carries one (on X11 and Wayland the keycode, that is the evdev code + 8),
// else by the Qt key, for synthetic events. Left and right modifiers differ only by scan code.
#include <QString>
#include <QtGlobal>

namespace platform {

namespace MacKey {
constexpr int escape = 53;
constexpr int function = 63;
constexpr int f11 = 103;
constexpr int f12 = 111;
// The separate power key of the older notebooks.
constexpr int power = 127;
} // namespace MacKey

namespace HidUsage {
constexpr int keyboardPage = 7;
constexpr int f11 = 68;
constexpr int f12 = 69;
} // namespace HidUsage

// The Mac virtual key code of a key event; -1 when the key has none.
int macKeyCode(quint32 nativeScanCode, int qtKey);
// The HID usage (page 7) of a key event; -1 when the key has none.
int hidKeyboardUsage(quint32 nativeScanCode, int qtKey);
// The X11 keycode of a Mac key code (the evdev code + 8); 0 when no key of this desktop gives it.
quint32 x11KeycodeForMacKey(int macKeyCode);

// The machine's built-in keyboard.
struct KeyboardFacts
{
    QString kind = QStringLiteral("ANSI"); // "ANSI", "ISO" or "JIS"
    bool powerKey = false;                 // a separate power key (machines without Touch ID)
    bool fnDelivered = true;               // the fn key reaches the program
    bool hidDeliversValues = true;         // the HID manager delivers input values (input
                                           // monitoring allowed)
};
KeyboardFacts keyboardFacts();

// The key code of a key event on this machine: macKeyCode, except that fn gives -1 where the
// machine does not deliver it.
int machineKeyCode(quint32 nativeScanCode, int qtKey);

} // namespace platform
