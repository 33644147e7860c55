// The decisions of the microphone-and-speaker test: readings to tones, channel verdicts, the order
// in which the items are recorded, and where the side list moves.
#include "exams/media/microphone_speaker_rules.h"

#include <gtest/gtest.h>

using namespace MicrophoneSpeakerRules;

TEST(MicrophoneSpeakerRules, ReadingsCountForTheToneTheyRoundTo)
{
    QMap<QString, int> counts{{"500", 0}, {"1000", 0}};
    countReadings({999.0f, 1000.9f, 1001.0f, 1050.0f, 499.2f, 12000.0f}, counts);
    EXPECT_EQ(counts.value("1000"), 2); // 999.0 and 1000.9; 1001.0 rounds to 1002
    EXPECT_EQ(counts.value("500"), 1);
    EXPECT_EQ(counts.size(), 2);        // a reading that names no tone adds none

    const Windows w = windows(100);
    EXPECT_TRUE(inWindows(1050.0f, w)); // in the window, yet counts for no tone
    EXPECT_TRUE(inWindows(400.0f, w));
    EXPECT_TRUE(inWindows(12100.0f, w));
    EXPECT_FALSE(inWindows(399.9f, w));
    EXPECT_FALSE(inWindows(3000.0f, w));
}

TEST(MicrophoneSpeakerRules, AChannelNeedsFourTonesOfFiveReadingsEach)
{
    const struct
    {
        QMap<QString, int> counts;
        bool passes;
    } cases[] = {
        {{{"500", 5}, {"1000", 5}, {"2000", 5}, {"5000", 5}, {"8000", 0}, {"12000", 0}}, true},
        {{{"500", 5}, {"1000", 5}, {"2000", 5}, {"5000", 4}, {"8000", 0}, {"12000", 0}}, false},
        {{{"500", 9}, {"1000", 9}, {"2000", 9}, {"5000", 0}, {"8000", 0}, {"12000", 0}}, false},
        {{{"500", 5}, {"1000", 6}, {"2000", 5}, {"5000", 7}}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(channelPassed(c.counts, 5, 4), c.passes) << c.counts.value("5000");
}

TEST(MicrophoneSpeakerRules, ItemsAreRecordedPassesFirstInTheirOrder)
{
    auto text = [](const QList<Recording> &list) {
        QStringList out;
        for (const Recording &r : list)
            out << QString(r.passed ? "Done " : "Fail ")
                       + (r.item == Item::LeftSpeaker ? "left" : r.item == Item::RightSpeaker ? "right" : "microphone");
        return out.join(", ").toStdString();
    };
    const struct
    {
        bool mic, left, right;
        const char *both, *leftOnly, *rightOnly, *neither;
    } table[] = {
        {true, true, true, "Done left, Done right, Done microphone", "Done left, Done microphone, Fail right",
         "Done right, Done microphone, Fail left", "Fail left, Fail right, Fail microphone"},
        {true, true, false, "Done left, Done microphone", "Done left, Done microphone", "Done microphone, Fail left",
         "Fail left, Fail microphone"},
        {true, false, true, "Done right, Done microphone", "Done microphone, Fail right", "Done right, Done microphone",
         "Fail right, Fail microphone"},
        {true, false, false, "Done microphone", "Done microphone", "Done microphone", "Fail microphone"},
        {false, true, true, "Done left, Done right", "Done left, Fail right", "Done right, Fail left", "Fail left, Fail right"},
        {false, true, false, "Done left", "Done left", "Fail left", "Fail left"},
        {false, false, true, "Done right", "Fail right", "Done right", "Fail right"},
        {false, false, false, "", "", "", ""},
    };
    for (const auto &row : table) {
        const ItemState mic{row.mic, -1}, left{row.left, -1}, right{row.right, -1};
        EXPECT_EQ(text(itemRecordings(mic, left, right, true, true)), row.both);
        EXPECT_EQ(text(itemRecordings(mic, left, right, true, false)), row.leftOnly);
        EXPECT_EQ(text(itemRecordings(mic, left, right, false, true)), row.rightOnly);
        EXPECT_EQ(text(itemRecordings(mic, left, right, false, false)), row.neither);
    }
    // An item already passed is not recorded again when it passes; a failure is always recorded.
    EXPECT_EQ(text(itemRecordings({true, 1}, {true, 1}, {true, 1}, true, false)), "Fail right");
}

TEST(MicrophoneSpeakerRules, TheSideListMovesPastTheItems)
{
    // Rows: 0 Keyboard, 1 sep, 2 Microphone, 3 LeftSpeaker, 4 RightSpeaker, 5 sep, 6 Fan, 7 sep,
    // then the hidden page rows (result, contact, warranty with their separators).
    const QStringList allKeys = {"Keyboard", "separator", "Microphone", "LeftSpeaker", "RightSpeaker", "separator",
                                 "Fan", "separator", "ResultPage", "separator", "ContactPage", "separator", "WarrantyPage"};
    const QList<int> checkKeys = {-1, -3, -1, -1, -1, -3, -1, -3, -1, -3, -1, -3, -1};
    EXPECT_EQ(rowAfterVerdict({2, 3, 4}, checkKeys), 6);
    EXPECT_EQ(rowAfterVerdict({2, 3}, checkKeys), 4); // the first row after the largest, separators aside
    EXPECT_EQ(rowAfterVerdict({3}, checkKeys), 5);    // one item: two rows on
    EXPECT_EQ(rowAfterVerdict({}, checkKeys), std::nullopt);
    EXPECT_EQ(rowAfterVerdict({2, 10}, checkKeys), std::nullopt);

    const QStringList items = {"Microphone", "LeftSpeaker", "RightSpeaker"};
    EXPECT_EQ(rowAfterSkip({2, 3, 4}, items, allKeys, checkKeys), 6);
    EXPECT_EQ(rowAfterSkip({2, -1, -1}, items, allKeys, checkKeys), 6);
    EXPECT_EQ(rowAfterSkip({-1, -1, -1}, items, allKeys, checkKeys), std::nullopt);
    // The items last in the run: the Skip reaches the result page.
    const QStringList lastKeys = {"Fan", "separator", "Microphone", "LeftSpeaker", "RightSpeaker", "separator",
                                  "ResultPage", "separator", "ContactPage", "separator", "WarrantyPage"};
    const QList<int> lastMarks = {-1, -3, -1, -1, -1, -3, -1, -3, -1, -3, -1};
    EXPECT_EQ(rowAfterSkip({2, 3, 4}, items, lastKeys, lastMarks), 6);
}
