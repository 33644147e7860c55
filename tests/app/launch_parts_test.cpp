// Plain parts of the launch: the version judgement, tone names, SMC key records, the Bluetooth report.
#include <QFile>

#include <gtest/gtest.h>

#include "app/launch_sequence.h"
#include "service/version_check.h"

namespace {

using VersionCheck::Verdict;

// Each case pairs the program's own version with the service's reply body, and std::nullopt models
// no reply at all. Parts compare as numbers, so 1.2.10 beats 1.2.3 and 3.10.0 beats 3.2.1. A
// shorter reply, such as 1.2 against 1.2.3 or 1.2.0 against 1.2, is not newer. Blank bodies, HTML
// and suffixed parts such as 1.3beta yield Failed.
TEST(LaunchVersionCheck, ComparesDottedVersionsPartByPart)
{
    struct Case
    {
        const char *own;
        std::optional<QByteArray> body;
        Verdict verdict;
    } cases[] = {
        {"1.2.3", QByteArray("1.2.3"), Verdict::UpToDate},
        {"1.2.3", QByteArray("1.2.3\n"), Verdict::UpToDate},
        {"1.2.3", QByteArray("1.2.10"), Verdict::Newer},
        {"1.2.3", QByteArray("1.3"), Verdict::Newer},
        {"1.2.3", QByteArray("1.2"), Verdict::UpToDate},
        {"1.2", QByteArray("1.2.0"), Verdict::UpToDate},
        {"3.2.1", QByteArray("3.10.0"), Verdict::Newer},
        {"1.2.3", QByteArray(""), Verdict::Failed},
        {"1.2.3", QByteArray(" \n"), Verdict::Failed},
        {"1.2.3", QByteArray("<html>error</html>"), Verdict::Failed},
        {"1.2.3", QByteArray("1.3beta"), Verdict::Failed},
        {"1.2.3", std::nullopt, Verdict::Failed},
    };
    // The streamed pair names the failing case, because the loop shares one test name.
    for (const Case &c : cases)
        EXPECT_EQ(VersionCheck::judge(c.own, c.body).verdict, c.verdict)
            << c.own << " vs " << (c.body ? c.body->toStdString() : "(no reply)");
    // Spaces and the trailing CR LF are trimmed before the version is kept for the announcement.
    EXPECT_EQ(VersionCheck::judge("1.0", QByteArray(" 1.4.2 \r\n")).announced, "1.4.2");
}

TEST(LaunchSequenceParts, ToneKeysFromFileNames)
{
    // Only .wav names with a positive integer stem become keys, returned ascending: 1000.wav and
    // 440.wav give 440 then 1000. 0.wav, the word stem and the .txt file are dropped.
    EXPECT_EQ(LaunchSequence::toneKeys({"1000.wav", "440.wav", "music_play_test.wav", "0.wav", "readme.txt"}),
              (QList<int>{440, 1000}));
}

TEST(LaunchSequenceParts, SmcKeyRecords)
{
    // The record's intKey must carry this same qint32.
    EXPECT_EQ(LaunchSequence::intKey("TC0P"), qint32(0x54433050));
    const QHash<QString, QString> names{{"TC0P", "CPU Proximity"}, {"VD0R", "DC In"}, {"IC0R", "CPU Current"},
                                        {"FNum", "Fans"}};
    // TZZZ has no entry in names and is dropped. FNum belongs to none of the three lists, so
    // temperature keeps only TC0P.
    const auto lists = LaunchSequence::smcKeyLists({"TC0P", "TZZZ", "VD0R", "IC0R", "FNum"}, names);
    ASSERT_EQ(lists.temperature.size(), 1);
    EXPECT_EQ(lists.temperature[0].toMap(),
              (QVariantMap{{"key", "TC0P"}, {"intKey", qint32(0x54433050)}, {"keyDescription", "CPU Proximity"}}));
    EXPECT_EQ(lists.voltage.size(), 1);
    EXPECT_EQ(lists.current.size(), 1);
}

TEST(LaunchSequenceParts, BluetoothReportParsedWhole)
{
    // A report of a Mac with paired devices: kilobytes long, names beyond ASCII, battery levels.
    QFile file(QStringLiteral(TESSIV_SOURCE_DIR "/resources/machines/outputs/mbp15-intel-touchbar/SPBluetoothDataType.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString whole = QString::fromUtf8(file.readAll());
    // Guards that the report read is long, so the parse covers a whole multi-kilobyte text and not
    // a fragment.
    ASSERT_GT(whole.toUtf8().size(), 1024);
    const auto dict = LaunchSequence::bluetoothFromProfilerOutput(whole);
    ASSERT_TRUE(dict.has_value());
    EXPECT_EQ(dict->value("controller_properties").toMap().value("controller_address").toString(), "8C:85:90:1A:2B:3D");
    const QVariantList connected = dict->value("device_connected").toList();
    ASSERT_EQ(connected.size(), 2);
    // Each connected entry is a map keyed by the device's name; the non-ASCII name must survive
    // the UTF-8 read for the lookup to hit.
    const QVariantMap pods = connected[0].toMap().value(QString::fromUtf8("Jürgen’s AirPods Pro")).toMap();
    EXPECT_EQ(pods.value("device_batteryLevelLeft").toString(), "100%");
    EXPECT_EQ(dict->value("device_not_connected").toList().size(), 2);
    // Any part alone is no report; the launch reads the registry then.
    EXPECT_FALSE(LaunchSequence::bluetoothFromProfilerOutput(whole.left(whole.size() / 2)).has_value());
    // Half the text is not whole JSON, and an empty SPBluetoothDataType array or an empty string
    // gives no value either.
    EXPECT_FALSE(LaunchSequence::bluetoothFromProfilerOutput(R"({"SPBluetoothDataType" : [ ]})").has_value());
    EXPECT_FALSE(LaunchSequence::bluetoothFromProfilerOutput("").has_value());
}

} // namespace
