// Texts counted and cut between whole characters, whatever script stands before the cut.
#include "app/text_characters.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// A cut made just inside a character moves back to where that character begins. Thai, Devanagari
// and Myanmar letters come first in several rows: Qt's own grapheme finder splits what follows them
// per UTF-16 unit.
TEST(TextCharacters, ACutNeverLeavesPartOfACharacter)
{
    const QString smiley = u8("\U0001F600");
    const QString family = u8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flags = u8("\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8");
    const struct
    {
        const char *name;
        QString text;
        qsizetype units, fitting;
    } cases[] = {
        {"latin", "abc", 2, 2},
        {"all fits", "abc", 3, 3},
        {"nothing fits", "abc", 0, 0},
        {"inside a pair after latin", "a" + smiley + "b", 2, 1},
        {"inside a pair after thai", u8("\u0E01") + smiley + "b", 2, 1},
        {"inside a pair after devanagari", u8("\u0915") + smiley + "b", 2, 1},
        {"inside a pair after myanmar", u8("\u1000") + smiley + "b", 2, 1},
        {"after the pair", u8("\u0E01") + smiley + "b", 3, 3},
        {"thai vowel and tone marks", u8("\u0E01\u0E31\u0E49x"), 2, 0},
        {"myanmar syllable", u8("\u1000\u103C\u102D\u102Fx"), 3, 0},
        {"devanagari conjunct", u8("\u0915\u094D\u0937\u093Fx"), 3, 0},
        {"a combining accent after devanagari", u8("\u0915\u0301x"), 1, 0},
        {"emoji joined by ZWJ after thai", u8("\u0E01") + family, 5, 1},
        {"a skin tone after devanagari", u8("\u0915\U0001F44D\U0001F3FD"), 4, 1},
        {"flags by pairs", flags, 6, 4},
        {"keycap", u8("1\uFE0F\u20E3x"), 2, 0},
        {"decomposed accents", u8("e\u0301\u0302x"), 2, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextCharacters::fittingLength(c.text, c.units), c.fitting) << c.name;

    EXPECT_EQ(TextCharacters::ends(u8("\u0E01") + smiley + u8("\u1000\u103C\u102D") + family),
              (QList<qsizetype>{1, 3, 6, 14}));
    EXPECT_TRUE(TextCharacters::ends(QString()).isEmpty());
}
