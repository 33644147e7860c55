// SMC access, key cache, key tables, and the temperature and fan readers, on the simulated Mac.
#include "probes/smc_interface.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"
#include "probes/smc_temperatures.h"
#include "support/sensors_fixture.h"

#include "platform/smc.h"

#include <cstring>

namespace {
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
// Copies the float's in-memory bytes, so the result is in host byte order; it serves as the raw
// value of a "flt " key.
QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
// The array reference accepts only a literal of exactly four characters plus its terminator.
quint32 type(const char (&text)[5]) { return platform::smcFourCC(text); }
} // namespace

// ---- Decoding ----

TEST(SmcDecoding, KeyReaderDecodesEveryTypeByTable)
{
    struct Case
    {
        const char *type;
        QByteArray bytes;
        QVariant expected;
    };
    // sp78 is signed 8.8 fixed point: 0x2a80 is 42 + 128/256 = 42.5, and 0xff80 is -1 + 0.5 =
    // -0.5. fpe2 drops the two fraction bits, so 0x1f40 (8000) and 0x1f43 (8003) both give 2000.
    // Integer types read big-endian (0x0102 is 258). A flag must be one byte long. "flt " and
    // unknown types come back as the raw bytes.
    const Case cases[] = {
        {"sp78", hex("2a80"), 42.5},
        {"sp78", hex("ff80"), -0.5},      // signed: never 255.5
        {"sp78", hex("ff00"), -1.0},      // signed: never 255.0
        {"sp78", hex("8140"), -126.75},
        {"sp78", hex("7fe7"), 127.90234375},
        {"fpe2", hex("1f40"), 2000.0f},
        {"fpe2", hex("1f43"), 2000.0f},   // the key reader truncates to whole units
        {"fpe2", hex("0d"), float(0x0d >> 2)},
        {"fpe2", hex("0f000000000000000000ff"), float((0x0fULL << 60) + (0xff >> 2))}, // 11 bytes fit
        {"fpe2", hex("1000000000000000000000"), QVariant()}, // its top bit would leave 64 bits
        {"fpe2", hex("000000000000000000000004"), QVariant()}, // 12 bytes: a shift past 64 bits
        {"fpe2", QByteArray(32, '\xff'), QVariant()},
        {"ui8 ", hex("f5"), 245u},
        {"ui16", hex("0102"), 258u},
        {"ui32", hex("00000169"), 361u},
        {"si8 ", hex("fb"), -5},
        {"si16", hex("fffd"), QVariant::fromValue(qint16(-3))},
        {"flag", hex("01"), true},
        {"flag", hex("00"), false},
        {"flag", hex("0000"), hex("0000")}, // a two-byte flag stays data
        {"flt ", floatBytes(41.6f), floatBytes(41.6f)},
        {"{fds", hex("00000000"), hex("00000000")},
    };
    for (const Case &c : cases) {
        const QVariant value = smcDecodeValue(smcKeyFromString(QLatin1String(c.type)), c.bytes);
        // The type id is compared first, because QVariant equality alone could match a float 2000
        // against a double 2000.
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.type << " " << c.bytes.toHex().constData();
        EXPECT_EQ(value, c.expected) << c.type << " " << c.bytes.toHex().constData();
    }
    // Given five bytes, ui32 yields the last four, 0x02030405, and the leading 0x01 is left out.
    EXPECT_EQ(smcDecodeValue(type("ui32"), hex("0102030405")).toUInt(), 0x02030405u);
}

TEST(SmcDecoding, TemperatureAndFanReadersDecodeSp78FltAndFpe2)
{
    // The temperature reader keeps sp78 exact and rounds flt to whole degrees, half away from zero
    // (41.6 gives 42, -2.5 gives -3). It refuses fpe2 and empty data.
    EXPECT_EQ(smcTemperatureFromBytes("sp78", hex("2a80")), 42.5);
    EXPECT_EQ(smcTemperatureFromBytes("sp78", hex("ff80")), -0.5);
    EXPECT_EQ(smcTemperatureFromBytes("flt ", floatBytes(41.6f)), 42.0);
    EXPECT_EQ(smcTemperatureFromBytes("flt ", floatBytes(-2.5f)), -3.0);
    EXPECT_EQ(smcTemperatureFromBytes("fpe2", hex("1f40")), std::nullopt);
    EXPECT_EQ(smcTemperatureFromBytes("sp78", QByteArray()), std::nullopt);

    // Unlike the key reader, the fan reader keeps fpe2's quarter units: 0x1f43 is 8003 / 4 =
    // 2000.75. A flt value is rounded (1799.6 gives 1800), and ui16 is not a fan type.
    EXPECT_EQ(smcFanSpeedFromBytes("fpe2", hex("1f40")), 2000.0);
    EXPECT_EQ(smcFanSpeedFromBytes("fpe2", hex("1f43")), 2000.75);
    EXPECT_EQ(smcFanSpeedFromBytes("flt ", floatBytes(1799.6f)), 1800.0);
    EXPECT_EQ(smcFanSpeedFromBytes("ui16", hex("1f40")), std::nullopt);
}

TEST(SmcDecoding, KeysPackBigEndian)
{
    // The characters go from most to least significant byte: '#' is 0x23, 'K' 0x4B, 'E' 0x45 and
    // 'Y' 0x59.
    EXPECT_EQ(smcKeyFromString("#KEY"), 0x234B4559u);
    EXPECT_EQ(smcStringFromKey(0x234B4559u), "#KEY");
    EXPECT_EQ(smcStringFromKey(smcKeyFromString("FS! ")), "FS! ");
    // Key 0 turns into four NUL characters, not an empty string.
    EXPECT_EQ(smcStringFromKey(0), QString(4, QChar(0)));
}

// ---- Key cache naming ----

TEST(SmcKeyCache, PatternMatchCodes)
{
    // A '?' in the pattern matches one hex digit and returns its value (A gives 10). An exact
    // match returns 256, and a non-match or a length mismatch returns -1.
    EXPECT_EQ(SMCSensors::c4StringMatchesPattern("TC0P", "TC?P"), 0);
    EXPECT_EQ(SMCSensors::c4StringMatchesPattern("TCAD", "TC?D"), 10);
    EXPECT_EQ(SMCSensors::c4StringMatchesPattern("TCGD", "TC?D"), -1); // G is no hex digit
    EXPECT_EQ(SMCSensors::c4StringMatchesPattern("TCGC", "TCGC"), 256);
    EXPECT_EQ(SMCSensors::c4StringMatchesPattern("TC0", "TC?"), -1);
    EXPECT_EQ(SMCSensors::knownDescriptionTable().size(), 50);
}

TEST(SmcKeyCache, NamesAndFilesKeys)
{
    // The list also holds keys that must get no description: FNum, Tc0a and the all-NUL key.
    const SmcKeyCache cache = SMCSensors::buildKeyCache(
        {"TC0P", "TC1P", "TC2C", "TCAD", "TMAP", "Tp01", "F0Ac", "F1Mx", "FNum", "Tc0a", "TH0P",
         "TG0P", "ALV0", "FS! ", QString(4, QChar(0))});
    // A matched '?' digit is added to the name as "#n", so TMAP, with hex A, becomes "Memory
    // Proximity #10".
    const QHash<QString, QString> expected = {
        {"TC0P", "CPU Proximity #0"}, {"TC1P", "CPU Proximity #1"}, {"TC2C", "CPU Core #2"},
        {"TCAD", "CPU Die #10"},      {"TMAP", "Memory Proximity #10"},
        {"Tp01", "CPU performance core 1"}, {"F0Ac", "Fan Speed"}, {"F1Mx", "Fan Maximum Speed"},
        {"TH0P", "HD Proximity"}, // no TH1P beside it
        {"TG0P", "GPU Proximity"}, {"ALV0", "Ambient Light Left"}, {"FS! ", "Fan Forced Speed"},
    };
    EXPECT_EQ(cache.keyDescriptions, expected);
    // Tc0a gets no description and is kept apart as the one unknown temperature key.
    EXPECT_EQ(cache.unknownTemperatureKeys, QSet<QString>({"Tc0a"}));
    EXPECT_TRUE(cache.knownTemperatureKeys.contains("TC0P"));
    EXPECT_FALSE(cache.knownTemperatureKeys.contains("F0Ac"));
    // Fan keys are grouped under the digit after the F; FNum and "FS! " join no group.
    EXPECT_EQ(cache.fanDescriptions.value("0"), QStringList({"F0Ac"}));
    EXPECT_EQ(cache.fanDescriptions.value("1"), QStringList({"F1Mx"}));
    EXPECT_EQ(cache.fanDescriptions.size(), 2); // FNum and FS! belong to no fan
}

// ---- Key tables ----

TEST(SmcKeyTables, CountsAndNames)
{
    const SmcKeyDescriptions tables;
    EXPECT_EQ(tables.smcTempKeys.size(), 197);
    EXPECT_EQ(tables.smcVoltageKeys.size(), 29);
    EXPECT_EQ(tables.smcCurrentKeys.size(), 17);
    EXPECT_EQ(tables.smcPowerKeys.size(), 32);
    EXPECT_EQ(tables.smcKeyHumanReadableNames.size(), 191);
    // Only 104 of the 197 temperature keys have a readable name, while every voltage, current and
    // power key must have one.
    int namedTemperatures = 0;
    for (const QString &key : tables.smcTempKeys)
        namedTemperatures += tables.smcKeyHumanReadableNames.contains(key);
    EXPECT_EQ(namedTemperatures, 104);
    for (const auto *set : {&tables.smcVoltageKeys, &tables.smcCurrentKeys, &tables.smcPowerKeys}) {
        for (const QString &key : *set)
            EXPECT_TRUE(tables.smcKeyHumanReadableNames.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(tables.smcKeyHumanReadableNames.value("Tp0P"), "Power Supply 1");
    EXPECT_EQ(tables.smcKeyHumanReadableNames.value("Tp09"), "CPU performance core 2");
    EXPECT_EQ(tables.smcKeyHumanReadableNames.value("Tp05"), "CPU efficiency core 1");
    EXPECT_EQ(tables.smcKeyHumanReadableNames.value("TCXc"), "PECI CPU");
    EXPECT_FALSE(tables.smcKeyHumanReadableNames.contains("Tc0a"));
    EXPECT_FALSE(tables.smcTempKeys.contains("TH0A"));
    // TH0A has a name but is not among the temperature keys; the name table and the key sets are
    // kept separately.
    EXPECT_TRUE(tables.smcKeyHumanReadableNames.contains("TH0A"));
}

// ---- On the simulated Mac ----

using SmcOnMac = SensorsMac;

TEST_F(SmcOnMac, InterfaceEnumeratesAndReadsTheControllersKeys)
{
    const auto smc = SMCInterface::create();
    ASSERT_TRUE(smc);
    // The simulated controller lists more than 300 keys, and the first is "#KEY".
    const int count = smc->keyCount();
    EXPECT_GT(count, 300);
    EXPECT_EQ(smc->keyAtIndex(0), smcKeyFromString("#KEY"));
    EXPECT_EQ(smc->readValue(smcKeyFromString("TW0P")).toDouble(), -0.5);
    EXPECT_EQ(smc->readValue(smcKeyFromString("FNum")).toUInt(), 2u);

    qint32 error = 0;
    // An unknown key and key 0 each give an invalid value and report distinct error codes through
    // the out-parameter.
    EXPECT_FALSE(smc->readValue(smcKeyFromString("ZZZZ"), &error).isValid());
    EXPECT_EQ(error, -536870160);
    EXPECT_FALSE(smc->readValue(0, &error).isValid());
    EXPECT_EQ(error, -536870178);
}

TEST_F(SmcOnMac, WithoutControllerEverythingIsEmpty)
{
    // With the controller failing to open, create returns nothing and an SMCSensors built then is
    // empty. The proximity reading is absent, never 0.
    platform::sim::injectFailure("smc.open");
    EXPECT_FALSE(SMCInterface::create());
    const SMCSensors sensors;
    EXPECT_TRUE(sensors.allValues().isEmpty());
    EXPECT_TRUE(sensors.cache().keyDescriptions.isEmpty());
    EXPECT_EQ(readCpuProximityTemperature(), std::nullopt); // no reading, never 0 degrees
}

TEST_F(SmcOnMac, KeyCacheOverTheIntelController)
{
    const SMCSensors sensors;
    EXPECT_EQ(sensors.humanReadableNameForKey("TC1C"), "CPU Core #1");
    EXPECT_EQ(sensors.humanReadableNameForKey("Tc0a"), "Tc0a");
    const QVariantMap fans = sensors.fanValues();
    // Fans are listed as "Fan #n", in order.
    ASSERT_EQ(fans.keys(), QStringList({"Fan #0", "Fan #1"}));
    EXPECT_EQ(fans.value("Fan #0").toMap().value("Forced"), false);
    EXPECT_FLOAT_EQ(fans.value("Fan #0").toMap().value("F0Mx").toFloat(), 5927.0f);
    // Bit n of the forced-fan mask marks fan n.
    platform::sim::setSmcKey("FS! ", "ui16", QByteArray::fromHex("0002"));
    const QVariantMap forced = sensors.fanValues();
    EXPECT_EQ(forced.value("Fan #0").toMap().value("Forced"), false);
    EXPECT_EQ(forced.value("Fan #1").toMap().value("Forced"), true);
    // With false, only named temperature keys appear; with true, unknown keys such as Tc0a are
    // included too.
    const QVariantMap known = sensors.temperatureValuesExtended(false);
    EXPECT_TRUE(known.contains("TC0P"));
    EXPECT_FALSE(known.contains("Tc0a"));
    EXPECT_TRUE(sensors.temperatureValuesExtended(true).contains("Tc0a"));
    EXPECT_EQ(sensors.sensorValues().value("MSLD"), false);
    // Every controller key gets a value, so the count equals keyCount from a fresh interface.
    EXPECT_EQ(sensors.allValues().size(), SMCInterface::create()->keyCount());
}

TEST_F(SmcOnMac, ValuesOfTheCachedKeysAskForEachKeyOnce)
{
    // userClientCalls is a counter shared by all interfaces, so the before and after difference is
    // taken around one build and read.
    const quint64 before = SMCInterface::userClientCalls();
    const SMCSensors sensors;
    const QVariantMap values = sensors.cachedKeyValues();
    const quint64 calls = SMCInterface::userClientCalls() - before;
    EXPECT_EQ(values, sensors.allValues());
    // Five calls an exchange: the key count (two exchanges), then per key its name, its
    // information and its bytes.
    const int keys = sensors.smc()->keyCount();
    // For example, 400 keys would give 5 * (2 + 1200) = 6010 calls, since the values come from the
    // cache built in the constructor without a second scan.
    EXPECT_EQ(calls, quint64(5 * (2 + 3 * keys)));
}

// A scan told to stop part way asks the controller nothing more, whichever exchange it is at.
TEST_F(SmcOnMac, AnAbandonedScanStopsAskingTheController)
{
    for (const int exchangesBeforeStop : {0, 1, 40}) {
        SCOPED_TRACE(exchangesBeforeStop);
        std::unique_ptr<SMCInterface> smc = SMCInterface::create();
        ASSERT_TRUE(smc);
        int asked = 0;
        // The predicate is checked before each exchange. asked++ >= n turns true on the (n+1)th
        // check, so exactly n exchanges finish; with 0, none do.
        smc->abandonWhen([&asked, exchangesBeforeStop] { return asked++ >= exchangesBeforeStop; });
        const quint64 before = SMCInterface::userClientCalls();
        const SMCSensors sensors(std::move(smc));
        const QVariantMap values = sensors.cachedKeyValues();
        // Five calls an exchange.
        EXPECT_EQ(SMCInterface::userClientCalls() - before, quint64(5 * exchangesBeforeStop));
        // The values are read after the names: none is read any more.
        EXPECT_TRUE(values.isEmpty());
    }
}

TEST_F(SmcOnMac, ModuleReadAfterCloseReopensInsteadOfReadingZero)
{
    ASSERT_EQ(openSmcConnection(), 0);
    // A module-level connection is opened, read, then closed, to check what reading after close
    // does.
    const auto open = readSmcTemperature("TC0P");
    closeSmcConnection();
    EXPECT_FALSE(smcConnectionIsOpen());
    // After close, the read reopens the connection and returns the same value, not a zero.
    const auto afterClose = readSmcTemperature("TC0P");
    ASSERT_TRUE(afterClose);
    EXPECT_EQ(afterClose, open);
    EXPECT_GT(*afterClose, 40.0);

    SmcKeyValue missing;
    ASSERT_EQ(openSmcConnection(), 0);
    // A missing key leaves the value untouched: no data size and an empty type text.
    EXPECT_EQ(readSmcKey("ZZZZ", missing), 0u);
    EXPECT_EQ(missing.dataSize, 0u);
    EXPECT_EQ(missing.typeText(), "");
    closeSmcConnection();

    platform::sim::injectFailure("smc.call");
    // A failing controller call gives no temperature, instead of a made-up one.
    EXPECT_EQ(readSmcTemperatureForKey("TC0P"), std::nullopt);
}

TEST_F(SmcOnMac, TemperaturesFollowTheLoad)
{
    platform::sim::setCpuLoad(0.0);
    const double idle = readCpuProximityTemperature().value_or(0);
    platform::sim::setCpuLoad(1.0);
    const double loaded = readCpuProximityTemperature().value_or(0);
    EXPECT_GT(loaded, idle + 20);
    // The load goes back to idle so later tests start from the same temperatures.
    platform::sim::setCpuLoad(0.0);
}

TEST_F(SmcOnMac, IntelTemperatureReaderNamesItsKeys)
{
    platform::sim::setSmcValue("TC0P", 48.5);
    // The Intel reader shows named keys by name (TC0P as "CPU 1 Proximity") and unnamed ones by
    // their key text.
    const QVariantMap temperatures = readAllSmcTemperatures();
    EXPECT_EQ(temperatures.value("CPU 1 Proximity"), 48.5);
    EXPECT_TRUE(temperatures.contains("Battery TS_MAX"));
    EXPECT_TRUE(temperatures.contains("Tc0a")); // unnamed key under its own text
    EXPECT_FALSE(temperatures.contains("Airport Proximity")); // TW0P reads -0.5
}

TEST_F(SmcOnMac, AppleSiliconTemperatureReaders)
{
    // use switches the simulated Mac to another profile for the rest of the test.
    use("mbp18-apple-silicon");
    platform::sim::setSmcValue("Tp01", 41.6);
    const QVariantMap smc = readAllSmcTemperatures();
    // Tp01 is a flt key here, so 41.6 is rounded to 42.
    EXPECT_EQ(smc.value("CPU performance core 1"), 42.0);

    platform::sim::setHidTemperature("PMU tdie1", 45.25);
    const QVariantMap hid = AppleSiliconTemperatureDictionary();
    EXPECT_EQ(hid.value("PMU tdie1"), 45.25);
    EXPECT_EQ(hid.size(), 6);

    use("mbp15-intel-touchbar");
    // An Intel profile gives no HID temperatures.
    EXPECT_TRUE(AppleSiliconTemperatureDictionary().isEmpty());
}

// ---- Fans ----

TEST(FanRecords, PercentageIsGuardedAndClamped)
{
    struct Case
    {
        float minimum, maximum, current, percentage;
    };
    // The percentage is (current - minimum) / (maximum - minimum) * 100, clamped to 0 to 100. For
    // example, (3600 - 1200) / 4800 gives 50. Equal or inverted bounds give 0 instead of dividing
    // by zero or a negative range.
    for (const Case &c : {Case{1200, 6000, 1100, 0}, Case{1200, 6000, 3600, 50},
                          Case{1200, 6000, 7000, 100}, Case{3000, 3000, 3000, 0},
                          Case{4000, 2000, 3000, 0}}) {
        const FanRecord record{c.minimum, c.maximum, c.current};
        EXPECT_FLOAT_EQ(record.percentage(), c.percentage) << c.minimum << "/" << c.maximum << "/" << c.current;
    }
    // The name comes from the fan's ID key bytes when they hold one; otherwise it falls back to
    // "Fan #n", and a failed read gives "error".
    EXPECT_EQ(fanNameFromIdKey(0, true, QByteArray::fromHex("000000004c65667400")), "Left");
    EXPECT_EQ(fanNameFromIdKey(1, true, QByteArray()), "Fan #1");
    EXPECT_EQ(fanNameFromIdKey(1, false, QByteArray()), "error");
}

using FansOnMac = SensorsMac;

TEST_F(FansOnMac, TwoFansPublishTheCountOnceAndRefreshRecords)
{
    // The fan count is announced only once, so the flag is cleared before the test.
    resetFanCountPublished();
    updateFanInfo();
    EXPECT_EQ(delegate.FanCount(), 2);
    EXPECT_EQ(posted.count("FanCountReady"), 1);
    const QVariantMap fans = delegate.FanDict();
    ASSERT_EQ(fans.keys(), QStringList({"Left", "Right"}));
    const QVariantMap left = fans.value("Left").toMap();
    EXPECT_FLOAT_EQ(left.value("minimum speed").toFloat(), 2160.0f);
    EXPECT_FLOAT_EQ(left.value("maximum speed").toFloat(), 5927.0f);

    // The new speed gives (4043.5 - 2160) / (5927 - 2160) * 100 = 50.
    platform::sim::setSmcValue("F0Ac", 4043.5f);
    updateFanInfo();
    // Refreshing the fan records does not announce the count a second time.
    EXPECT_EQ(posted.count("FanCountReady"), 1);
    const QVariantMap refreshed = delegate.FanDict().value("Left").toMap();
    EXPECT_FLOAT_EQ(refreshed.value("current speed").toFloat(), 4043.5f);
    EXPECT_FLOAT_EQ(refreshed.value("speed percentage").toFloat(), 50.0f);
}

TEST_F(FansOnMac, FailedFirstReadPublishesNothingAndMissingIdsNameFansByNumber)
{
    resetFanCountPublished();
    platform::sim::injectFailure("smc.open");
    updateFanInfo();
    // When the first read fails, no count is stored and none is announced, so a later successful
    // read can still announce it once.
    EXPECT_FALSE(delegate.FanCount().has_value());
    EXPECT_EQ(posted.count("FanCountReady"), 0);
    // A failed fan read returns -1 and logs the key it asked for.
    EXPECT_EQ(readSmcFanSpeed("F0Ac"), -1.0f);
    EXPECT_TRUE(logged("SMCGetFanRPM Failed: F0Ac"));
    platform::sim::clearFailures();

    platform::sim::removeSmcKey("F0ID");
    platform::sim::removeSmcKey("F1ID");
    updateFanInfo();
    EXPECT_EQ(delegate.FanCount(), 2);
    EXPECT_EQ(posted.count("FanCountReady"), 1);
    // Without ID keys, fans are named by number.
    EXPECT_EQ(delegate.FanDict().keys(), QStringList({"Fan #0", "Fan #1"}));
}

TEST_F(FansOnMac, MachineWithoutFans)
{
    use("mba-m2");
    resetFanCountPublished();
    updateFanInfo();
    EXPECT_EQ(delegate.FanCount(), 0);
    // A Mac without fans still announces its count, 0, exactly once.
    EXPECT_EQ(posted.count("FanCountReady"), 1);
    EXPECT_TRUE(delegate.FanDict().isEmpty());
}
