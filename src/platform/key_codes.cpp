#include "platform/key_codes.h"

#include <Qt>

namespace platform {
namespace {

// One physical key: its evdev code, its Mac virtual key code, its HID usage and the Qt key that
// names it in events without a scan code (0 where another row already owns that Qt key, as the
// right-hand modifiers and the keypad do).
struct KeyRow
{
    int evdev;
    int mac;
    int hid;
    int qtKey;
};

constexpr KeyRow kKeys[] = {
    {1, 53, 41, Qt::Key_Escape},
    {2, 18, 30, Qt::Key_1}, {3, 19, 31, Qt::Key_2}, {4, 20, 32, Qt::Key_3}, {5, 21, 33, Qt::Key_4},
    {6, 23, 34, Qt::Key_5}, {7, 22, 35, Qt::Key_6}, {8, 26, 36, Qt::Key_7}, {9, 28, 37, Qt::Key_8},
    {10, 25, 38, Qt::Key_9}, {11, 29, 39, Qt::Key_0},
    {12, 27, 45, Qt::Key_Minus}, {13, 24, 46, Qt::Key_Equal}, {14, 51, 42, Qt::Key_Backspace},
    {15, 48, 43, Qt::Key_Tab},
    {16, 12, 20, Qt::Key_Q}, {17, 13, 26, Qt::Key_W}, {18, 14, 8, Qt::Key_E}, {19, 15, 21, Qt::Key_R},
    {20, 17, 23, Qt::Key_T}, {21, 16, 28, Qt::Key_Y}, {22, 32, 24, Qt::Key_U}, {23, 34, 12, Qt::Key_I},
    {24, 31, 18, Qt::Key_O}, {25, 35, 19, Qt::Key_P},
    {26, 33, 47, Qt::Key_BracketLeft}, {27, 30, 48, Qt::Key_BracketRight}, {28, 36, 40, Qt::Key_Return},
    {29, 59, 224, Qt::Key_Control},
    {30, 0, 4, Qt::Key_A}, {31, 1, 22, Qt::Key_S}, {32, 2, 7, Qt::Key_D}, {33, 3, 9, Qt::Key_F},
    {34, 5, 10, Qt::Key_G}, {35, 4, 11, Qt::Key_H}, {36, 38, 13, Qt::Key_J}, {37, 40, 14, Qt::Key_K},
    {38, 37, 15, Qt::Key_L}, {39, 41, 51, Qt::Key_Semicolon}, {40, 39, 52, Qt::Key_Apostrophe},
    {41, 50, 53, Qt::Key_QuoteLeft}, {42, 56, 225, Qt::Key_Shift}, {43, 42, 49, Qt::Key_Backslash},
    {44, 6, 29, Qt::Key_Z}, {45, 7, 27, Qt::Key_X}, {46, 8, 6, Qt::Key_C}, {47, 9, 25, Qt::Key_V},
    {48, 11, 5, Qt::Key_B}, {49, 45, 17, Qt::Key_N}, {50, 46, 16, Qt::Key_M},
    {51, 43, 54, Qt::Key_Comma}, {52, 47, 55, Qt::Key_Period}, {53, 44, 56, Qt::Key_Slash},
    {54, 60, 229, 0}, {55, 67, 85, Qt::Key_Asterisk}, {56, 58, 226, Qt::Key_Alt}, {57, 49, 44, Qt::Key_Space},
    {58, 57, 57, Qt::Key_CapsLock},
    {59, 122, 58, Qt::Key_F1}, {60, 120, 59, Qt::Key_F2}, {61, 99, 60, Qt::Key_F3}, {62, 118, 61, Qt::Key_F4},
    {63, 96, 62, Qt::Key_F5}, {64, 97, 63, Qt::Key_F6}, {65, 98, 64, Qt::Key_F7}, {66, 100, 65, Qt::Key_F8},
    {67, 101, 66, Qt::Key_F9}, {68, 109, 67, Qt::Key_F10},
    {69, 71, 83, Qt::Key_NumLock}, {70, 107, 71, Qt::Key_ScrollLock},
    {71, 89, 95, 0}, {72, 91, 96, 0}, {73, 92, 97, 0}, {74, 78, 86, 0}, {75, 86, 92, 0}, {76, 87, 93, 0},
    {77, 88, 94, 0}, {78, 69, 87, Qt::Key_Plus}, {79, 83, 89, 0}, {80, 84, 90, 0}, {81, 85, 91, 0},
    {82, 82, 98, 0}, {83, 65, 99, 0},
    {86, 10, 100, Qt::Key_section}, // the ISO key beside the left Shift
    {87, 103, 68, Qt::Key_F11}, {88, 111, 69, Qt::Key_F12},
    {89, 94, 135, Qt::Key_Underscore},   // JIS "_" (Ro)
    {92, 104, 138, Qt::Key_Henkan},      // PC JIS: Henkan where the Mac has Kana
    {94, 102, 139, Qt::Key_Muhenkan},    // PC JIS: Muhenkan where the Mac has Eisu
    {95, 95, 140, 0},                    // JIS keypad comma
    {96, 76, 88, Qt::Key_Enter}, {97, 62, 228, 0}, {98, 75, 84, 0}, {99, 105, 70, Qt::Key_Print},
    {100, 61, 230, Qt::Key_AltGr},
    {102, 115, 74, Qt::Key_Home}, {103, 126, 82, Qt::Key_Up}, {104, 116, 75, Qt::Key_PageUp},
    {105, 123, 80, Qt::Key_Left}, {106, 124, 79, Qt::Key_Right}, {107, 119, 77, Qt::Key_End},
    {108, 125, 81, Qt::Key_Down}, {109, 121, 78, Qt::Key_PageDown}, {110, 114, 73, Qt::Key_Insert},
    {111, 117, 76, Qt::Key_Delete},
    {113, 74, 127, Qt::Key_VolumeMute}, {114, 73, 129, Qt::Key_VolumeDown}, {115, 72, 128, Qt::Key_VolumeUp},
    {116, 127, 102, Qt::Key_PowerOff}, {117, 81, 103, 0},
    {122, 104, 144, Qt::Key_Kana_Lock},  // LANG1, the Mac's Kana key (Linux calls it Hangeul)
    {123, 102, 145, Qt::Key_Eisu_toggle}, // LANG2, the Mac's Eisu key (Linux calls it Hanja)
    {124, 93, 137, Qt::Key_yen},         // JIS Yen
    {125, 55, 227, Qt::Key_Meta}, {126, 54, 231, 0},
    // fn: Apple keyboards report it as KEY_FN, which X11 cannot carry; many notebooks send their
    // fn key as WakeUp.
    {143, 63, -1, Qt::Key_WakeUp}, {464, 63, -1, 0},
    {183, 105, 104, Qt::Key_F13}, {184, 107, 105, Qt::Key_F14}, {185, 113, 106, Qt::Key_F15},
    {186, 106, 107, Qt::Key_F16}, {187, 64, 108, Qt::Key_F17}, {188, 79, 109, Qt::Key_F18},
    {189, 80, 110, Qt::Key_F19}, {190, 90, 111, Qt::Key_F20},
};

constexpr int kX11Offset = 8;

const KeyRow *rowOf(quint32 nativeScanCode, int qtKey)
{
    if (nativeScanCode > kX11Offset) {
        const int evdev = int(nativeScanCode) - kX11Offset;
        for (const KeyRow &row : kKeys)
            if (row.evdev == evdev)
                return &row;
    }
    if (qtKey == 0)
        return nullptr;
    // Qt names letters by their upper-case key; Backtab is Tab with Shift.
    if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    for (const KeyRow &row : kKeys)
        if (row.qtKey == qtKey)
            return &row;
    return nullptr;
}

} // namespace

int macKeyCode(quint32 nativeScanCode, int qtKey)
{
    const KeyRow *row = rowOf(nativeScanCode, qtKey);
    return row ? row->mac : -1;
}

int hidKeyboardUsage(quint32 nativeScanCode, int qtKey)
{
    const KeyRow *row = rowOf(nativeScanCode, qtKey);
    return row ? row->hid : -1;
}

quint32 x11KeycodeForMacKey(int macKeyCode)
{
    for (const KeyRow &row : kKeys)
        if (row.mac == macKeyCode && row.evdev + kX11Offset <= 255)
            return quint32(row.evdev + kX11Offset);
    return 0;
}

int machineKeyCode(quint32 nativeScanCode, int qtKey)
{
    const int code = macKeyCode(nativeScanCode, qtKey);
    if (code == MacKey::function && !keyboardFacts().fnDelivered)
        return -1;
    return code;
}

} // namespace platform
