#pragma once
// What the keyboard test judges, free of widgets: the three keyboard pictures as tables of keys
// tagged with their Mac key codes, the layout and expected sum a machine starts with, and the
// count of the distinct keys pressed.
#include "platform/biometrics.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

namespace keyboard_test {

// The shown layout, numbered as the test log reports it.
enum Layout : int { ANSI = 0, JIS = 1, ISO = 2 };

// One key of a picture: its code, its label, and its place in key units (one letter key is
// 1 x 1, the function row is lower).
struct KeyCap
{
    int code = 0;
    QString label;
    QRectF rect;
};

// The keys of a layout, the power key not among them.
const QList<KeyCap> &layoutKeys(Layout layout);
// The separate power key of a layout (code 127), drawn only on machines that have one.
KeyCap powerKey(Layout layout);
QString layoutName(Layout layout); // "ANSI", "JIS", "ISO"
// ANSI -> JIS -> ISO -> ANSI.
Layout nextLayout(Layout layout);

// The expected sum of the key codes of a layout.
int expectedSum(Layout layout, bool hasPowerButton);
// The count passes at exactly the expected sum + 127 or + 137.
bool passes(int count, int expectedSum);

// The layout a machine starts with: JIS when the first preferred language contains "ja-", else
// ANSI; the machine has a separate power key unless it has a Touch ID sensor, which is taken to
// be there when the biometric policy can be evaluated or fails only for a missing passcode (-5) or
// finger (-7). `biometricCheck` is nothing on systems too old to ask.
struct LayoutChoice
{
    Layout layout = ANSI;
    bool hasPowerButton = true;
    int expectedSum = 0;
};
LayoutChoice layoutAtLoad(const std::optional<platform::PolicyCheck> &biometricCheck,
                          const QString &languageOS);

// Esc and F1 to F12, which a Touch Bar replaces.
const QList<int> &touchBarKeyCodes();
// Key codes that count: 254 or less, and none of keypad Enter, Home, Page Up, Forward Delete, End
// and Page Down.
bool isCountedKeyCode(int code);
// The key code of a HID keyboard usage the test reads (F11 and F12); -1 for any other.
int keyCodeOfHidUsage(int usage);

// The distinct key codes pressed in one run and their sum.
class KeyCount
{
public:
    void clear();
    // Counts a code not counted yet; false when it was.
    bool add(int code);
    // A Touch Bar machine: its 13 codes count as pressed, and those of them that the picture
    // shows (`shownCodes`) add to the sum.
    void presetTouchBarRow(const QSet<int> &shownCodes);
    bool contains(int code) const { return m_codes.contains(code); }
    int sum() const { return m_sum; }
    const QList<int> &codes() const { return m_codes; }

private:
    QList<int> m_codes;
    int m_sum = 0;
};

// The codes a run must have pressed: every key of the layout's picture (the Touch Bar row
// among them), and the power key where the machine has one.
QList<int> requiredKeyCodes(Layout layout, bool hasPowerButton);
// The keyboard passes when its sum passes and every code in `required` (the keys of the shown
// picture, the power key where there is one) has been pressed. The sum alone cannot tell a dead
// A key (code 0) from a working one.
bool passesWithEveryKey(const KeyCount &count, int expectedSum, const QList<int> &required);

} // namespace keyboard_test
