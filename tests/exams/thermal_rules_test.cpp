// The decisions of the thermal tests, free of screens: chip families, load process counts, the
// temperature test's start, warning and pass, the sensor refresh per chip, the CPU usage
// arithmetic, and the fan test's target and verdicts.
#include "exams/power/chip_family.h"
#include "exams/power/cpu_load.h"
#include "exams/power/cpu_usage_sampler.h"
#include "exams/power/fan_rules.h"
#include "exams/power/temperature_rules.h"

#include <QVariantMap>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace {

TEST(ThermalChipFamily, ChipNamesAreWholeWordsAndTheModelNamesTheRest)
{
    const struct { const char *name; const char *model; ChipFamily family; } cases[] = {
        {"Apple M1", "", ChipFamily::M1},
        {"Apple M1 Pro", "", ChipFamily::M1},
        {"Apple M2 Max", "", ChipFamily::M2},
        {"Apple M3", "", ChipFamily::M3},
        {"Apple M4", "", ChipFamily::M4},
        {"Apple M10", "", ChipFamily::None},
        {"Apple M5", "", ChipFamily::None},
        {"Apple M5", "MacBookPro18,3", ChipFamily::None}, // the brand names its chip
        {"Apple M", "", ChipFamily::None},
        {"Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1", ChipFamily::None},
        {"Intel(R) Xeon(R) W-3245M CPU", "MacPro7,1", ChipFamily::None},
        // An M1 on early macOS 11 names no chip: its model identifier does.
        {"Apple processor", "MacBookAir10,1", ChipFamily::M1},
        {"Apple processor", "Mac16,10", ChipFamily::M4},
        {"Apple processor", "", ChipFamily::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chipFamilyOf(c.name, c.model), c.family) << c.name << " " << c.model;
}

TEST(ThermalLoad, ProcessesPerScreenAndChip)
{
    using S = CpuLoad::Screen;
    const struct { S screen; const char *cpu; int count; const char *model = ""; } cases[] = {
        {S::Temperature, "Intel(R) Core(TM) i7", 4},
        {S::Temperature, "Apple M2", 4},
        {S::BatteryDischarge, "Apple M1", 4},
        {S::BatteryCharge, "Intel(R) Core(TM) i5", 4},
        {S::Fan, "Intel(R) Core(TM) i7", 4},
        {S::Fan, "Apple M5", 8},       // Apple, but no M1 to M4: eight processes
        {S::Fan, "Apple M10 Ultra", 8},
        {S::Fan, "Apple M1 Pro", 0},   // the fan script instead
        {S::Fan, "Apple M4", 0},
        {S::Fan, "Apple processor", 0, "MacBookPro18,3"}, // an M1 by its model
        {S::Fan, "Apple processor", 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CpuLoad::processCount(c.screen, c.cpu, c.model), c.count) << c.cpu << " " << c.model;
}

TEST(TemperatureRules, RiseStartAndMarkers)
{
    using namespace TemperatureRules;
    const struct { std::optional<double> current; double start; bool passes; } rises[] = {
        {55.00, 50.00, false}, // exactly 5 °C does not pass
        {55.01, 50.00, true},
        {60.0, kNoRun, false}, // before a run nothing passes
        {99.0, kWarned, false},
        {99.0, kCaptureNext, false},
        {std::nullopt, -10.0, true}, // no current temperature counts as 0
        {std::nullopt, 0.0, false},
    };
    for (const auto &r : rises)
        EXPECT_EQ(risePasses(r.current, r.start), r.passes) << r.current.value_or(-1) << " " << r.start;

    EXPECT_FALSE(isTooHotToStart(79.99));
    EXPECT_TRUE(isTooHotToStart(80.00));
    EXPECT_TRUE(isTooHotToStart(95.5));
    EXPECT_DOUBLE_EQ(rounded(45.256), 45.26);
    EXPECT_DOUBLE_EQ(rounded(45.254), 45.25);
}

// A small SMC: key code -> degrees.
std::function<std::optional<double>(quint32)> smcWith(const QMap<QString, double> &values)
{
    return [values](quint32 key) -> std::optional<double> {
        const QString text = QString(QChar(char(key >> 24))) + QChar(char(key >> 16)) + QChar(char(key >> 8)) + QChar(char(key));
        if (!values.contains(text))
            return std::nullopt;
        return values.value(text);
    };
}

QVariantMap keyRecord(const char *key, const char *name)
{
    const QByteArray k(key);
    const quint32 code = quint32(quint8(k[0])) << 24 | quint32(quint8(k[1])) << 16 | quint32(quint8(k[2])) << 8 | quint8(k[3]);
    return {{"key", key}, {"intKey", qlonglong(code)}, {"keyDescription", name}};
}

TEST(TemperatureRules, RefreshTakesTheCpuPointFromTheChipsSource)
{
    using namespace TemperatureRules;
    const QVariantList keys{keyRecord("TC0P", "CPU Proximity"), keyRecord("TC1C", "CPU Core 1"),
                            keyRecord("TCXC", "PECI CPU"), keyRecord("TW0P", "Airport")};

    // Intel: "PECI CPU" once read, rows only for readings strictly between 0 and 100.
    SensorRefresh intel = readSensors(ChipFamily::None, false, false, {}, keys,
                                      smcWith({{"TC0P", 48.5}, {"TC1C", 50.0}, {"TCXC", 51.0}, {"TW0P", -0.5}}));
    EXPECT_TRUE(intel.peciCpuRead);
    EXPECT_EQ(intel.rows.size(), 3);
    EXPECT_EQ(intel.cpuPoint, 51.0);
    EXPECT_TRUE(intel.hasCpuSource);

    // Intel without a PECI key: "CPU Core 1".
    const QVariantList noPeci{keyRecord("TC1C", "CPU Core 1")};
    EXPECT_EQ(readSensors(ChipFamily::None, false, false, {}, noPeci, smcWith({{"TC1C", 62.0}})).cpuPoint, 62.0);
    // A CPU row out of range is no row, so no point, but the source is there.
    const SensorRefresh hot = readSensors(ChipFamily::None, false, false, {}, noPeci, smcWith({{"TC1C", 100.0}}));
    EXPECT_FALSE(hot.cpuPoint);
    EXPECT_TRUE(hot.hasCpuSource);
    // Apple processor outside M1 to M4, no PECI CPU: no source at all.
    const SensorRefresh otherApple = readSensors(ChipFamily::None, true, false, {}, noPeci, smcWith({{"TC1C", 62.0}}));
    EXPECT_EQ(otherApple.rows.size(), 1);
    EXPECT_FALSE(otherApple.cpuPoint);
    EXPECT_FALSE(otherApple.hasCpuSource);

    // M1: "SOC MTR Temp Sensor0"; M2 to M4: "PMU tdie1", a point even outside the table's range.
    const QVariantMap hid{{"PMU tdie1", 104.0}, {"SOC MTR Temp Sensor0", 43.7}, {"gas gauge battery", 30.1}};
    const SensorRefresh m1 = readSensors(ChipFamily::M1, true, false, hid, keys, smcWith({}));
    EXPECT_EQ(m1.cpuPoint, 43.7);
    EXPECT_EQ(m1.rows.size(), 2);
    const SensorRefresh m2 = readSensors(ChipFamily::M2, true, false, hid, keys, smcWith({}));
    EXPECT_EQ(m2.cpuPoint, 104.0);
    // Each row logged once, in one line after the walk: many sensors make no quadratic log.
    EXPECT_EQ(m2.debugLines.join('|').toStdString(), "sensor:(SOC MTR Temp Sensor0 = 43.7, gas gauge battery = 30.1)");
    const SensorRefresh noSensor = readSensors(ChipFamily::M3, true, false, {{"PMU tdie2", 40.0}}, keys, smcWith({}));
    EXPECT_FALSE(noSensor.cpuPoint);
    EXPECT_FALSE(noSensor.hasCpuSource);
}

TEST(CpuUsage, ShareOfTicksThatWereNotIdle)
{
    const struct { CpuTicks first, second; std::optional<double> usage; } cases[] = {
        {{10, 20, 100}, {10, 20, 200}, 0.0},           // all idle
        {{10, 20, 100}, {60, 70, 100}, 100.0},         // no idle tick
        {{10, 20, 100}, {20, 30, 120}, 50.0},
        {{10, 20, 100}, {10, 20, 100}, std::nullopt},  // no tick elapsed
        // every counter wrapped at 32 bits between the readings
        {{0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u}, {0x10, 0x10, 0x00}, 100.0 * 64 / 80},
    };
    for (const auto &c : cases) {
        const auto usage = cpuUsageBetween(c.first, c.second);
        ASSERT_EQ(usage.has_value(), c.usage.has_value());
        if (usage) {
            EXPECT_DOUBLE_EQ(*usage, *c.usage);
        }
    }
}

TEST(FanRules, TargetFromModelProcessorAndService)
{
    const auto config = [](const QVariant &v) {
        return QVariantMap{{"1015", QVariantMap{{"SPEED_DIFFERENT_TARGET", v}}}};
    };
    const char *intel = "Intel(R) Core(TM) i7-8850H";
    const struct { const char *model; const char *cpu; QVariantMap config; double value; bool rejected; } cases[] = {
        {"MacBookPro15,1", intel, {}, 3, false},
        {"MacBookPro15,1", intel, config(5), 5, false},
        {"MacBookPro15,1", intel, config(QStringLiteral("7.5")), 7.5, false},
        {"MacBookPro15,1", intel, config(0), 0, false},
        {"MacBookPro15,1", intel, config(100), 100, false},
        {"MacBookPro15,1", intel, config(-1), 3, true},
        {"MacBookPro15,1", intel, config(100.5), 3, true},
        {"MacBookPro15,1", intel, config(QStringLiteral("fast")), 3, true},
        {"MacBookPro15,1", intel, config(QStringLiteral("nan")), 3, true},
        {"MacBookPro15,1", intel, config(QVariantList{5}), 3, true},
        {"iMac19,1", intel, config(5), 0, false},
        {"Macmini8,1", intel, config(5), 0, false},
        {"MacBookPro18,3", "Apple M1 Pro", config(5), 0, false},
    };
    for (const auto &c : cases) {
        const FanRules::Target t = FanRules::speedDifferentTarget(c.model, c.cpu, c.config, "1015");
        EXPECT_EQ(t.value, c.value) << c.model << " " << c.config.value("1015").toMap().value("SPEED_DIFFERENT_TARGET").toString().toStdString();
        EXPECT_EQ(t.rejected.has_value(), c.rejected);
    }
}

TEST(FanRules, SpeedsInWholeRevolutionsUnlessNoFanTurnsAtThem)
{
    const float largest = std::numeric_limits<float>::max();
    const std::pair<QVariant, const char *> cases[] = {
        {QVariant(0.0f), "0"},
        {QVariant(5779.4f), "5779"},
        {QVariant(2160.5), "2161"},
        {QVariant(FanRules::kFastestFanRpm), "1000000"},
        // No fan turns at these: as they come.
        {QVariant(FanRules::kFastestFanRpm * 2), "2e+06"},
        {QVariant(largest), "3.4028234663852886e+38"},
        {QVariant(std::numeric_limits<double>::infinity()), "inf"},
        {QVariant(std::nan("")), "nan"},
        {QVariant(-1.5f), "-1.5"},
        {QVariant(), ""},
    };
    for (const auto &[rpm, text] : cases)
        EXPECT_EQ(FanRules::speedText(rpm).toStdString(), text);
}

TEST(FanRules, EveryFanIsJudgedInIndexOrder)
{
    using FanRules::Verdict;
    // A rise over the target by every fan; a rise equal to the target does not pass.
    FanRules::Check rise{2, 5, {25.01, 40.0}, {20.0, 30.0}, 0};
    EXPECT_EQ(FanRules::check(rise), Verdict::Passed);
    FanRules::Check exact{1, 5, {25.0}, {20.0}, 0};
    EXPECT_EQ(FanRules::check(exact), Verdict::Undecided);
    // The third fan counts too.
    FanRules::Check third{3, 5, {40.0, 40.0, 21.0}, {20.0, 20.0, 20.0}, 0};
    EXPECT_EQ(FanRules::check(third), Verdict::Undecided);
    third.current[2] = 30.0;
    EXPECT_EQ(FanRules::check(third), Verdict::Passed);
    // A warned start can no longer pass; a missing reading counts as 0.
    FanRules::Check warned{1, 5, {99.0}, {FanRules::kWarned}, 0};
    EXPECT_EQ(FanRules::check(warned), Verdict::Undecided);
    FanRules::Check missing{2, 5, {90.0, std::nullopt}, {10.0, -10.0}, 0};
    EXPECT_EQ(FanRules::check(missing), Verdict::Passed);
    FanRules::Check noFan{0, 5, {}, {}, 0};
    EXPECT_EQ(FanRules::check(noFan), Verdict::NotAvailable);

    // Target 0: ten checks with every fan turning, not necessarily in a row.
    FanRules::Check turning{2, 0, {10.0, 0.0}, {}, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(FanRules::check(turning), Verdict::Undecided);
    turning.current[1] = 1.0;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(FanRules::check(turning), Verdict::Undecided);
    turning.current[1] = 0.0;
    EXPECT_EQ(FanRules::check(turning), Verdict::Undecided);
    turning.current[1] = 1.0;
    EXPECT_EQ(FanRules::check(turning), Verdict::Passed);
}

} // namespace
