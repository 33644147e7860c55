// What the keyboard and trackpad tests judge, without their screens.
#include "exams/input/keyboard_layouts.h"
#include "exams/input/touch_pad_grid.h"

#include <gtest/gtest.h>

using namespace keyboard_test;
using namespace touch_pad_test;

namespace {

// Adds every key's code, so an empty list sums to 0. The A key's code is 0, so a sum alone never
// shows that the A key is missing.
int sumOf(const QList<KeyCap> &keys)
{
    int sum = 0;
    for (const KeyCap &k : keys)
        sum += k.code;
    return sum;
}

} // namespace

TEST(KeyboardLayouts, PressingEveryKeyOfAPictureReachesItsPassingSum)
{
    for (Layout layout : {ANSI, JIS, ISO}) {
        const QList<KeyCap> &keys = layoutKeys(layout);
        QSet<int> codes;
        for (const KeyCap &k : keys) {
            // A code repeated in one picture would add to the sum twice, while KeyCount (below)
            // accepts each code only once.
            EXPECT_FALSE(codes.contains(k.code)) << layoutName(layout).toStdString() << " repeats " << k.code;
            codes.insert(k.code);
            EXPECT_TRUE(isCountedKeyCode(k.code)) << k.code;
        }
        // Without a power key the whole picture passes; with one, the picture and the power key.
        EXPECT_TRUE(passes(sumOf(keys), expectedSum(layout, false))) << layoutName(layout).toStdString();
        // Each layout's expected sum with a power key is 127 above its sum without one (3664 −
        // 3537 for ANSI, 3946 − 3819 for JIS), matching the power key's code.
        EXPECT_TRUE(passes(sumOf(keys) + powerKey(layout).code, expectedSum(layout, true)));
        EXPECT_FALSE(passes(sumOf(keys), expectedSum(layout, true))) << "the power key is missing";
        // A key missing fails the count, but for A, whose code 0 adds nothing to the sum.
        for (const KeyCap &k : keys)
            if (k.code != 0) {
                // passes accepts more than an exact match (see the ISO check below), so this
                // proves that removing any single nonzero key still falls outside what it accepts.
                EXPECT_FALSE(passes(sumOf(keys) - k.code, expectedSum(layout, false))) << "missing " << k.code;
            }
    }
    EXPECT_EQ(powerKey(ANSI).code, 127);
    // An ISO keyboard's extra key also passes on the ANSI picture (the second accepted surplus).
    EXPECT_TRUE(passes(sumOf(layoutKeys(ISO)), expectedSum(ANSI, false)));
}

TEST(KeyboardLayouts, KeysOfAPictureDoNotOverlap)
{
    for (Layout layout : {ANSI, JIS, ISO}) {
        QList<KeyCap> keys = layoutKeys(layout);
        // The power key is appended so that it is also checked against every picture key.
        keys.append(powerKey(layout));
        // Each pair is compared once. An overlap needs width and height above 1e-9, so keys that
        // only share an edge pass.
        for (int i = 0; i < keys.size(); ++i)
            for (int j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(keys[i].rect.intersected(keys[j].rect).isValid()
                             && keys[i].rect.intersected(keys[j].rect).width() > 1e-9
                             && keys[i].rect.intersected(keys[j].rect).height() > 1e-9)
                    << layoutName(layout).toStdString() << ": " << keys[i].code << " and " << keys[j].code;
    }
}

TEST(KeyboardLayouts, StartingLayoutByLanguageAndTouchId)
{
    using platform::PolicyCheck;
    struct Case
    {
        std::optional<PolicyCheck> check;
        const char *language;
        Layout layout;
        bool power;
        int sum;
    };
    // Both a successful check and the errors -5 and -7 give no power key, while -6, -8 and a
    // missing check give one. "ja" lacks the "ja-" prefix, so it falls back to ANSI.
    const Case cases[] = {
        {PolicyCheck{true, 0}, "ja-JP", JIS, false, 3819},
        {PolicyCheck{true, 0}, "en-US", ANSI, false, 3537},
        {PolicyCheck{false, -5}, "en-US", ANSI, false, 3537},
        {PolicyCheck{false, -7}, "ja-JP", JIS, false, 3819},
        {PolicyCheck{false, -6}, "en-US", ANSI, true, 3664},
        {PolicyCheck{false, -8}, "ja-JP", JIS, true, 3946},
        {std::nullopt, "en-GB", ANSI, true, 3664},
        {std::nullopt, "ja", ANSI, true, 3664}, // "ja-" only
    };
    for (const Case &c : cases) {
        const LayoutChoice choice = layoutAtLoad(c.check, QString::fromLatin1(c.language));
        EXPECT_EQ(choice.layout, c.layout) << c.language;
        EXPECT_EQ(choice.hasPowerButton, c.power) << c.language;
        EXPECT_EQ(choice.expectedSum, c.sum) << c.language;
    }
    // Changing the layout cycles ANSI, JIS, ISO and back to ANSI.
    EXPECT_EQ(nextLayout(ANSI), JIS);
    EXPECT_EQ(nextLayout(JIS), ISO);
    EXPECT_EQ(nextLayout(ISO), ANSI);
    EXPECT_EQ(expectedSum(ISO, false), 3547);
    EXPECT_EQ(expectedSum(ISO, true), 3674);
}

TEST(KeyboardLayouts, CountsEachCountedKeyOnceAndPresetsTheTouchBarRow)
{
    for (int code : {76, 115, 116, 117, 119, 121, 255, -1})
        EXPECT_FALSE(isCountedKeyCode(code)) << code;
    EXPECT_TRUE(isCountedKeyCode(0));
    EXPECT_TRUE(isCountedKeyCode(127));
    // Only some HID usages map to key codes. Usage 4 has no mapping and gives -1.
    EXPECT_EQ(keyCodeOfHidUsage(68), 103);
    EXPECT_EQ(keyCodeOfHidUsage(69), 111);
    EXPECT_EQ(keyCodeOfHidUsage(4), -1);

    // add returns true only the first time a code is added, including code 0.
    KeyCount count;
    EXPECT_TRUE(count.add(0));
    EXPECT_FALSE(count.add(0));
    EXPECT_TRUE(count.add(36));
    EXPECT_EQ(count.sum(), 36);

    count.clear();
    QSet<int> shown;
    for (const KeyCap &k : layoutKeys(ANSI))
        shown.insert(k.code);
    shown.remove(111); // a picture without F12 adds nothing for it, but F12 still counts as pressed
    // Every row code is marked pressed, but only codes present in shown add to the sum. The full
    // row's 53 + 1274 therefore loses F12's 111, leaving 1216.
    count.presetTouchBarRow(shown);
    EXPECT_EQ(count.sum(), 53 + 1274 - 111);
    EXPECT_TRUE(count.contains(111));
    EXPECT_FALSE(count.add(111));
    // All 13 row codes are held, F12 among them.
    EXPECT_EQ(count.codes().size(), 13);
}

TEST(TouchPadGrid, PositionsMapToFifthsFromTheLowerLeft)
{
    struct Case
    {
        QPointF p;
        std::optional<int> number;
    };
    // Cells are fifths in [0,1), numbered row by row from the lower left. For (0.5, 0.5), row 2
    // and column 2 give 2×5 + 2 + 1 = 13. A coordinate of 1.0 or below 0 has no cell.
    const Case cases[] = {
        {{0.0, 0.0}, 1},   {{0.199, 0.0}, 1}, {{0.2, 0.0}, 2},     {{0.0, 0.2}, 6},
        {{0.99, 0.99}, 25}, {{0.5, 0.5}, 13}, {{1.0, 0.5}, std::nullopt}, {{0.5, 1.0}, std::nullopt},
        {{-0.1, 0.5}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto cell = cellAt(c.p);
        EXPECT_EQ(cell ? std::optional<int>(cell->number()) : std::nullopt, c.number) << c.p.x() << "," << c.p.y();
    }
}

TEST(TouchPadGrid, CompletesAtTheTwentyFifthDistinctCellWithinOneEvent)
{
    TouchPadGrid grid;
    QList<QPointF> all;
    // These are the centres of all 25 cells, with r as the row (y) and c as the column (x).
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            all.append(QPointF(0.2 * c + 0.1, 0.2 * r + 0.1));

    // The same cell many times counts once; nothing completes with 24.
    auto step = grid.touch({all[0], all[0], all[0]});
    EXPECT_EQ(step.newlyTouched.size(), 1);
    // all[0] is already touched, so only 23 of these 24 centres are new.
    step = grid.touch(all.mid(0, 24));
    EXPECT_EQ(step.newlyTouched.size(), 23);
    EXPECT_FALSE(step.complete);
    EXPECT_EQ(grid.area().size(), 24);
    // Cell (4,4) holds all[24], the one centre left out.
    EXPECT_FALSE(grid.isTouched(4, 4));

    // The last cell arrives in an event of several fingers.
    step = grid.touch({all[3], all[24], QPointF(1.0, 1.0)});
    EXPECT_TRUE(step.complete);
    ASSERT_EQ(step.newlyTouched.size(), 1);
    EXPECT_EQ(step.newlyTouched[0], (GridCell{4, 4}));
    EXPECT_TRUE(grid.isTouched(4, 4));

    grid.clear();
    EXPECT_TRUE(grid.area().isEmpty());
    EXPECT_FALSE(grid.isTouched(0, 0));
}
