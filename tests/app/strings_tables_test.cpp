// Every text the program asks for exists in every strings table, with the same placeholders.
#include "app/custom_util.h"
#include "platform/sim_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

namespace {

const QStringList kTables{"en", "hant", "hans", "ko", "vi"};

// The keys of one family named as whole string literals anywhere in the program's sources.
QSet<QString> keysUsedInSources(const QString &pattern)
{
    QSet<QString> keys;
    const QRegularExpression literal(pattern);
    QDirIterator it(QStringLiteral(TESSIV_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();)
            keys.insert(m.next().captured(1));
    }
    return keys;
}

QStringList placeholders(const QString &text)
{
    QStringList found;
    static const QRegularExpression arg(QStringLiteral("%(\\d+)"));
    for (auto m = arg.globalMatch(text); m.hasNext();)
        found << m.next().captured(0);
    found.sort();
    found.removeDuplicates();
    return found;
}

// The keys of one strings table file (":/strings/<name>.strings").
QStringList keysOfTable(const QString &name)
{
    QFile file(QStringLiteral(":/strings/%1.strings").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression entry(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"\\s*="),
                                          QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto m = entry.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();)
        keys << m.next().captured(1);
    return keys;
}

// Whether `text` laid out in `font` draws a glyph for every character, with the fallback fonts
// Qt picks for the characters the font itself lacks (a missing one is glyph 0, an empty box).
bool drawsEveryCharacter(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        if (run.glyphIndexes().contains(0u))
            return false;
    return true;
}

} // namespace

// Every text of the five languages' tables can be drawn: the font the program uses, with Qt's
// fallbacks, has a glyph for each of its characters. On a machine without a font for Chinese or
// Korean this fails instead of the screens showing boxes.
TEST(StringsTables, EveryTextHasAGlyphInTheProgramsFont)
{
    const QStringList tables{"en", "hans", "hant", "ko", "vi", "Localizable", "Localizable.hans",
                             "Localizable.hant", "Localizable.ko", "Localizable.vi"};
    QFont bold = QApplication::font();
    bold.setBold(true);
    int texts = 0;
    for (const QString &table : tables) {
        const QStringList keys = keysOfTable(table);
        ASSERT_GT(keys.size(), 50) << table.toStdString();
        QStringList undrawn;
        for (const QString &key : keys) {
            ++texts;
            for (const QString &line : CustomUtil::stringFromTable(key, table).split(QRegularExpression("[\\n\\t]"))) {
                if (drawsEveryCharacter(line, QApplication::font()) && drawsEveryCharacter(line, bold))
                    continue;
                // Name the characters without a glyph.
                QString missing;
                for (const uint c : line.toUcs4()) {
                    const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
                    if (!drawsEveryCharacter(one, QApplication::font()) || !drawsEveryCharacter(one, bold))
                        if (!missing.contains(one))
                            missing += one;
                }
                undrawn << QStringLiteral("%1 (\"%2\")").arg(key, missing);
            }
        }
        EXPECT_TRUE(undrawn.isEmpty()) << table.toStdString() << ": " << undrawn.size() << " texts with characters the font "
                                       << QApplication::font().family().toStdString() << " cannot draw, such as "
                                       << undrawn.mid(0, 5).join(", ").toStdString();
    }
    EXPECT_GT(texts, 1000);
}

TEST(StringsTables, EveryLocalizedKeyInEveryTable)
{
    const QSet<QString> used = keysUsedInSources(QStringLiteral("\"(LOCALIZE_[A-Z0-9_]+)\""));
    ASSERT_FALSE(used.isEmpty());
    for (const QString &key : used) {
        const QString english = CustomUtil::stringFromTable(key, "en");
        for (const QString &table : kTables) {
            const QString text = CustomUtil::stringFromTable(key, table);
            EXPECT_NE(text, key) << key.toStdString() << " is missing from " << table.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(english))
                << key.toStdString() << " in " << table.toStdString();
        }
    }
}

TEST(StringsTables, TranslationsAreNotEnglishCopies)
{
    for (const char *key : {"LOCALIZE_COMMON_OK", "LOCALIZE_EXAM_NAME_KEYBOARD", "LOCALIZE_TAB_CONTACT_SEND"}) {
        const QString english = CustomUtil::stringFromTable(key, "en");
        for (const char *table : {"hant", "hans", "ko", "vi"})
            EXPECT_NE(CustomUtil::stringFromTable(key, table), english) << key << " in " << table;
    }
}

TEST(StringsTables, EveryDefaultKeyInTheDefaultTable)
{
    const QSet<QString> used = keysUsedInSources(QStringLiteral("\"(ALERT_[A-Z0-9_]+)\""));
    for (const QString &key : used)
        EXPECT_NE(CustomUtil::localizedString(key), key) << key.toStdString();
}

// The default table (status words, the shell's buttons, alerts) follows the operator's language
// too: every key it holds has a translation in each of the four other languages, with the same
// placeholders, and the look-up picks the translation of the first preferred language.
TEST(StringsTables, DefaultTableInEveryLanguage)
{
    const QStringList keys = keysOfTable(QStringLiteral("Localizable"));
    ASSERT_GT(keys.size(), 50);
    for (const QString &table : {QStringLiteral("hans"), QStringLiteral("hant"), QStringLiteral("ko"), QStringLiteral("vi")}) {
        for (const QString &key : keys) {
            const QString text = CustomUtil::stringFromTable(key, QStringLiteral("Localizable.") + table);
            EXPECT_NE(text, key) << key.toStdString() << " has no translation in " << table.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(CustomUtil::localizedStringForTable(key, "en")))
                << key.toStdString() << " in " << table.toStdString();
        }
    }
    platform::sim::setPreferredLanguages({"zh-Hant-TW"});
    EXPECT_EQ(CustomUtil::localizedString("Overview_Title"), CustomUtil::stringFromTable("Overview_Title", "Localizable.hant"));
    EXPECT_NE(CustomUtil::localizedString("Overview_Title"), CustomUtil::localizedStringForTable("Overview_Title", "en"));
    platform::sim::setPreferredLanguages({"de-DE"});
    EXPECT_EQ(CustomUtil::localizedString("Overview_Title"), "Overview") << "any other language reads English";
    platform::sim::setPreferredLanguages({"en-US"});
}
