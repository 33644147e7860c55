// Every text the program asks for exists in every strings table, with the same placeholders.
#include "app/custom_util.h"
#include "platform/sim_control.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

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

} // namespace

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
    QFile base(QStringLiteral(":/strings/Localizable.strings"));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    static const QRegularExpression entry(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"\\s*="),
                                          QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto m = entry.globalMatch(QString::fromUtf8(base.readAll())); m.hasNext();)
        keys << m.next().captured(1);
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
