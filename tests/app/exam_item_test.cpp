/*
 * Checks the catalogue of exam items: its fixed size and order, that every entry's numeric code
 * and key are distinct and lead back to it through the lookups, which codes and keys the lookups
 * turn away, and that an item's name, once read, stays the same when the preferred language
 * changes, even when several threads ask for it at once. The view-item keys' fixed strings are
 * checked last. All tests share the simulated preferred language through platform::sim, so a test
 * that changes it sets "en-US" again before it ends.
 */
#include "app/exam_item.h"
#include "platform/sim_control.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QtConcurrent>

TEST(ExamItem, CatalogueOrderCodesAndKeys)
{
    const auto &all = ExamItem::all();
    // The catalogue holds 36 entries and is not ordered by code: entry 31 is the battery charge
    // test with 1040, while the last entry is the touch bar with 1038.
    ASSERT_EQ(all.size(), 36);
    EXPECT_EQ(all.at(31), ExamItem::batteryChargeTest());
    EXPECT_EQ(all.at(31)->identifier(), 1040);
    EXPECT_EQ(all.last(), ExamItem::touchBar());
    EXPECT_EQ(all.last()->identifier(), 1038);
    // all() hands back the same list object on each call, not a new one.
    EXPECT_EQ(&ExamItem::all(), &all);

    // Both sets reach 36 only if no two entries share a code or a key.
    QSet<qint64> codes;
    QSet<QString> keys;
    for (const ExamItem *item : all) {
        codes.insert(item->identifier());
        keys.insert(item->key());
        EXPECT_EQ(ExamItem::examItemOfKey(item->key()), item);
        EXPECT_EQ(ExamItem::keyOf(item->identifier()), item->key());
    }
    EXPECT_EQ(codes.size(), 36);
    EXPECT_EQ(keys.size(), 36);
    // Codes inside the catalogue's range that belong to no entry.
    for (qint64 unused : {1035, 1036, 1037, 1039})
        EXPECT_FALSE(codes.contains(unused));
}

TEST(ExamItem, Lookups)
{
    struct KeyCase { qint64 code; const char *key; };
    // keyOf answers a null string for a code with no entry: 1000, 1035 in a gap, and 0.
    for (const KeyCase &c : {KeyCase{1000, nullptr}, {1035, nullptr}, {0, nullptr},
                             {1040, "BatteryChargeTest"}, {1032, "LocationTest"}, {1011, "SDcard"}}) {
        SCOPED_TRACE(c.code);
        if (c.key)
            EXPECT_EQ(ExamItem::keyOf(c.code), QLatin1String(c.key));
        else
            EXPECT_TRUE(ExamItem::keyOf(c.code).isNull());
    }
    struct CodeCase { const char *key; qint64 code; };
    // identifierOf answers 0 for any key that is not an exam item's: a view-item key such as
    // separator or ResultPage, a key in the wrong case ("keyboard", "SdCard"), and
    // "MicrophoneAndSpeaker", although microphoneAndSpeakerKey gives that same string.
    for (const CodeCase &c : {CodeCase{"MicrophoneAndSpeaker", 0}, {"separator", 0}, {"ResultPage", 0},
                              {"keyboard", 0}, {"SDcard", 1011}, {"SdCard", 0}, {"Keyboard", 1001}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ExamItem::identifierOf(QLatin1String(c.key)), c.code);
    }
    // A key need not match its accessor's name: "Location" and "Siri" find nothing, while siri()
    // has the key "SiriTest".
    const ExamItem *touchScreen = ExamItem::examItemOfKey("TouchScreen");
    ASSERT_NE(touchScreen, nullptr);
    EXPECT_EQ(touchScreen->identifier(), 1029);
    EXPECT_EQ(touchScreen->name(), QString(""));
    EXPECT_EQ(ExamItem::examItemOfKey("Location"), nullptr);
    EXPECT_EQ(ExamItem::examItemOfKey("Siri"), nullptr);
    EXPECT_EQ(ExamItem::batteryTest()->key(), QLatin1String("BatteryTest"));
    EXPECT_EQ(ExamItem::siri()->key(), QLatin1String("SiriTest"));
}

TEST(ExamItem, NamesAreFixedAtFirstUse)
{
    // The language is set before the items are first read, so the name fixed then is the English
    // one.
    platform::sim::setPreferredLanguages({"en-US"});
    // First use from several threads at once yields one set of entries.
    auto futures = QtConcurrent::blockingMapped<QList<const ExamItem *>>(
        QList<int>{0, 1, 2, 3, 4, 5, 6, 7}, [](int) { return ExamItem::keyboard(); });
    for (const ExamItem *item : futures)
        EXPECT_EQ(item, ExamItem::keyboard());

    const QString name = ExamItem::keyboard()->name();
    // A name that begins with "LOCALIZE" would be the untranslated text key.
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.startsWith("LOCALIZE"));
    platform::sim::setPreferredLanguages({"ko-KR"});
    // Under Korean the keyboard still has the name it was given under English: a name does not
    // follow the language once it is set.
    EXPECT_EQ(ExamItem::keyboard()->name(), name);
    EXPECT_EQ(ExamItem::microphoneAndSpeakerKey(), QLatin1String("MicrophoneAndSpeaker"));
    platform::sim::setPreferredLanguages({"en-US"});
}

TEST(ViewItemKey, Keys)
{
    EXPECT_EQ(ViewItemKey::separator(), QLatin1String("separator"));
    EXPECT_EQ(ViewItemKey::exteriorAndAccessory(), QLatin1String("ExteriorAndAccessory"));
    EXPECT_EQ(ViewItemKey::brkCosmetics(), QLatin1String("BRKCosmetics"));
    EXPECT_EQ(ViewItemKey::tavloCosmetics(), QLatin1String("TavloCosmetics"));
    EXPECT_EQ(ViewItemKey::resultPage(), QLatin1String("ResultPage"));
    EXPECT_EQ(ViewItemKey::contactPage(), QLatin1String("ContactPage"));
    EXPECT_EQ(ViewItemKey::warrantyPage(), QLatin1String("WarrantyPage"));
    // Each key accessor hands back the same string object on every call.
    EXPECT_EQ(&ViewItemKey::separator(), &ViewItemKey::separator());
}
