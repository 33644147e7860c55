/*
 * Builds the three keyboard pictures as tables of keys in key units and holds the rules that judge
 * a keyboard run. Each layout is put together by addRow from shared runs of keys joined with
 * operator+, on top of the function row and arrow keys from outerKeys. layoutKeys builds all three
 * once and hands out references to them. layoutAtLoad picks the starting layout and expected sum,
 * and KeyCount gathers the distinct codes pressed and their sum. passesWithEveryKey checks that
 * sum with passes and checks each code from requiredKeyCodes.
 */
#include "exams/input/keyboard_layouts.h"

#include <vector>

namespace keyboard_test {
namespace {

// Used for both the function row and the power key, so the two stay the same height.
constexpr double kFunctionRowHeight = 0.6;

// One key of a row: {code, label, width, height in rows}.
struct RowKey
{
    int code;
    const char *label;
    double width = 1.0;
    double height = 1.0;
};
using Row = std::vector<RowKey>;

// Takes the left row by value, so a chain like Row{...} + kDigits + Row{...} appends in order and
// leaves the shared runs unchanged.
Row operator+(Row a, const Row &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lays out one row of keys from the left edge.
void addRow(QList<KeyCap> &keys, double y, double height, const Row &row)
{
    // Each key starts where the previous one ended, so a row's right edge is the sum of its
    // widths; the ANSI digit row is 1 + 11 + 1 + 1.5 = 14.5 wide. A key's height is the row height
    // times its own, so a return key with height 2 spans two rows.
    double x = 0;
    for (const RowKey &k : row) {
        keys.append({k.code, QString::fromUtf8(k.label), QRectF(x, y, k.width, height * k.height)});
        x += k.width;
    }
}

// The runs of keys every layout shares.
const Row kDigits{{18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"},
                  {25, "9"}, {29, "0"}, {27, "-"}};
const Row kDelete{{51, "delete", 1.5}};
const Row kTopLetters{{48, "tab", 1.5}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {17, "T"}, {16, "Y"},
                      {32, "U"}, {34, "I"}, {31, "O"}, {35, "P"}};
const Row kHomeLetters{{0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {5, "G"}, {4, "H"}, {38, "J"}, {40, "K"}, {37, "L"},
                       {41, ";"}};
const Row kBottomLetters{{6, "Z"}, {7, "X"}, {8, "C"}, {9, "V"}, {11, "B"}, {45, "N"}, {46, "M"}, {43, ","},
                         {47, "."}, {44, "/"}};
// The bottom row of the ANSI and ISO layouts, up to the arrows.
const Row kModifierRow{{63, "fn"}, {59, "control"}, {58, "option"}, {55, "command", 1.25}, {49, "", 5},
                       {54, "command", 1.25}, {61, "option"}};

// Top edges of the five full rows below the function row: 0.6, 1.6, 2.6, 3.6 and 4.6.
const double kRowY1 = kFunctionRowHeight, kRowY2 = kRowY1 + 1, kRowY3 = kRowY2 + 1, kRowY4 = kRowY3 + 1, kRowY5 = kRowY4 + 1;

// The function row and the arrow keys at the right end of the bottom row.
QList<KeyCap> outerKeys()
{
    QList<KeyCap> keys;
    addRow(keys, 0, kFunctionRowHeight,
           {{53, "esc", 1.5}, {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"},
            {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}});
    // The arrows are placed by hand as half-height keys. The ANSI and ISO modifier row ends at 1 +
    // 1 + 1 + 1.25 + 5 + 1.25 + 1 = 11.5, where the left arrow begins, and up sits above down in
    // the upper half of the bottom row.
    keys.append({123, QStringLiteral("←"), QRectF(11.5, kRowY5 + 0.5, 1, 0.5)});
    keys.append({126, QStringLiteral("↑"), QRectF(12.5, kRowY5, 1, 0.5)});
    keys.append({125, QStringLiteral("↓"), QRectF(12.5, kRowY5 + 0.5, 1, 0.5)});
    keys.append({124, QStringLiteral("→"), QRectF(13.5, kRowY5 + 0.5, 1, 0.5)});
    return keys;
}

QList<KeyCap> makeAnsi()
{
    QList<KeyCap> k = outerKeys();
    addRow(k, kRowY1, 1, Row{{50, "`"}} + kDigits + Row{{24, "="}} + kDelete);
    addRow(k, kRowY2, 1, kTopLetters + Row{{33, "["}, {30, "]"}, {42, "\\"}});
    addRow(k, kRowY3, 1, Row{{57, "caps lock", 1.75}} + kHomeLetters + Row{{39, "'"}, {36, "return", 1.75}});
    addRow(k, kRowY4, 1, Row{{56, "shift", 2.25}} + kBottomLetters + Row{{60, "shift", 2.25}});
    addRow(k, kRowY5, 1, kModifierRow);
    return k;
}

QList<KeyCap> makeIso()
{
    QList<KeyCap> k = outerKeys();
    addRow(k, kRowY1, 1, Row{{10, "§"}} + kDigits + Row{{24, "="}} + kDelete);
    // Return covers the right end of the next row too, which is why that row ends one key short of
    // this one (13.5 against 14.5).
    addRow(k, kRowY2, 1, kTopLetters + Row{{33, "["}, {30, "]"}, {36, "return", 1, 2}});
    addRow(k, kRowY3, 1, Row{{57, "caps lock", 1.5}} + kHomeLetters + Row{{39, "'"}, {42, "\\"}});
    addRow(k, kRowY4, 1, Row{{56, "shift", 1.25}, {50, "`"}} + kBottomLetters + Row{{60, "shift", 2.25}});
    addRow(k, kRowY5, 1, kModifierRow);
    return k;
}

QList<KeyCap> makeJis()
{
    QList<KeyCap> k = outerKeys();
    addRow(k, kRowY1, 1, kDigits + Row{{24, "^"}, {93, "¥"}} + kDelete);
    addRow(k, kRowY2, 1, kTopLetters + Row{{33, "@"}, {30, "["}, {36, "return", 1, 2}});
    addRow(k, kRowY3, 1, Row{{59, "control", 1.5}} + kHomeLetters + Row{{39, ":"}, {42, "]"}});
    addRow(k, kRowY4, 1, Row{{56, "shift", 2.25}} + kBottomLetters + Row{{94, "_"}, {60, "shift", 1.25}});
    addRow(k, kRowY5, 1, {{57, "caps"}, {58, "option"}, {55, "command", 1.25}, {102, "英数"}, {49, "", 4},
                      {104, "かな"}, {54, "command", 1.25}, {63, "fn"}});
    return k;
}

} // namespace

const QList<KeyCap> &layoutKeys(Layout layout)
{
    // Function-local statics: the three tables are built on the first call only and live for the
    // whole program, so the returned references stay valid.
    static const QList<KeyCap> ansi = makeAnsi(), jis = makeJis(), iso = makeIso();
    switch (layout) {
    case JIS:
        return jis;
    case ISO:
        return iso;
    case ANSI:
        break;
    }
    return ansi;
}

KeyCap powerKey(Layout)
{
    return {127, QStringLiteral("⏻"), QRectF(13.5, 0, 1, kFunctionRowHeight)};
}

QString layoutName(Layout layout)
{
    switch (layout) {
    case JIS:
        return QStringLiteral("JIS");
    case ISO:
        return QStringLiteral("ISO");
    case ANSI:
        break;
    }
    return QStringLiteral("ANSI");
}

Layout nextLayout(Layout layout)
{
    switch (layout) {
    case ANSI:
        return JIS;
    case JIS:
        return ISO;
    case ISO:
        break;
    }
    return ANSI;
}

int expectedSum(Layout layout, bool hasPowerButton)
{
    switch (layout) {
    case JIS:
        return hasPowerButton ? 3946 : 3819;
    case ISO:
        return hasPowerButton ? 3674 : 3547;
    case ANSI:
        break;
    }
    return hasPowerButton ? 3664 : 3537;
}

bool passes(int count, int expected)
{
    return count == expected + 127 || count == expected + 137;
}

LayoutChoice layoutAtLoad(const std::optional<platform::PolicyCheck> &biometricCheck, const QString &languageOS)
{
    LayoutChoice c;
    // No check at all (a system too old to ask) counts as no Touch ID, so the machine is then
    // taken to have a power key.
    const bool touchID = biometricCheck
        && (biometricCheck->canEvaluate || biometricCheck->errorCode == -5 || biometricCheck->errorCode == -7);
    c.hasPowerButton = !touchID;
    // A substring search anywhere in languageOS; ISO is never chosen here and is reached only
    // through nextLayout.
    c.layout = languageOS.contains(QLatin1String("ja-")) ? JIS : ANSI;
    c.expectedSum = expectedSum(c.layout, c.hasPowerButton);
    return c;
}

const QList<int> &touchBarKeyCodes()
{
    static const QList<int> codes{53, 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    return codes;
}

bool isCountedKeyCode(int code)
{
    static const QSet<int> excluded{76, 115, 116, 117, 119, 121};
    return code >= 0 && code <= 254 && !excluded.contains(code);
}

int keyCodeOfHidUsage(int usage)
{
    // Usages 68 and 69 give 103 and 111, the same codes that F11 and F12 carry in the function row
    // table.
    if (usage == 68)
        return 103;
    if (usage == 69)
        return 111;
    return -1;
}

void KeyCount::clear()
{
    m_codes.clear();
    m_sum = 0;
}

bool KeyCount::add(int code)
{
    // A repeated press is ignored, so each code adds to the sum at most once; the search is linear
    // in the codes already counted.
    if (m_codes.contains(code))
        return false;
    m_codes.append(code);
    m_sum += code;
    return true;
}

void KeyCount::presetTouchBarRow(const QSet<int> &shownCodes)
{
    // Codes already in the list are not appended again, but the sum grows by each shown code of
    // the row whether or not that code was already counted.
    for (int code : touchBarKeyCodes()) {
        if (!m_codes.contains(code))
            m_codes.append(code);
        if (shownCodes.contains(code))
            m_sum += code;
    }
}

QList<int> requiredKeyCodes(Layout layout, bool hasPowerButton)
{
    QList<int> codes;
    const QList<KeyCap> &keys = layoutKeys(layout);
    // One slot more than the layout, for the power key.
    codes.reserve(keys.size() + 1);
    for (const KeyCap &key : keys)
        codes.append(key.code);
    if (hasPowerButton)
        codes.append(powerKey(layout).code);
    return codes;
}

bool passesWithEveryKey(const KeyCount &count, int expected, const QList<int> &required)
{
    // The sum check runs first, and the search for each required code runs only when the sum
    // passes.
    if (!passes(count.sum(), expected))
        return false;
    for (int code : required)
        if (!count.contains(code))
            return false;
    return true;
}

} // namespace keyboard_test
