// The battery information test's table, charge percentage, extras and verdict, from the battery
// report of a notebook, a worn battery and a notebook whose power-source entry is missing.
#include "exams/power/battery_information.h"
#include "probes/battery_report.h"
#include "support/sensors_fixture.h"

using namespace BatteryInformation;

namespace {
// Fixture over the simulated Mac that edits the battery's registry entry and reads the extras out
// of an upload body.
class BatteryInformationOnMac : public SensorsMac
{
protected:
    platform::EntryId battery() const { return platform::sim::entryById("battery"); }
    // An invalid QVariant removes the key instead of setting it, so a case can model a missing
    // reading. The current capacity defaults to 4000.
    void setCapacities(const QVariant &design, const QVariant &maximum, const QVariant &current = 4000)
    {
        for (const auto &[key, value] : {std::pair{"DesignCapacity", design}, std::pair{"AppleRawMaxCapacity", maximum},
                                         std::pair{"AppleRawCurrentCapacity", current}}) {
            if (value.isValid())
                platform::sim::setRegistryProperty(battery(), key, value);
            else
                platform::sim::removeRegistryProperty(battery(), key);
        }
        // The two non-raw capacity keys are dropped on every call, so each case starts without
        // them.
        platform::sim::removeRegistryProperty(battery(), "MaxCapacity");
        platform::sim::removeRegistryProperty(battery(), "CurrentCapacity");
    }
    static QVariantList extras(const QVariantMap &body) { return body.value("EXAM_EXTRAS").toList(); }
    // Returns the RESULT of the first extra with that EXTRA_ID, or an invalid QVariant when none
    // has it.
    static QVariant extra(const QVariantMap &body, int id)
    {
        for (const QVariant &e : extras(body))
            if (e.toMap().value("EXTRA_ID").toInt() == id)
                return e.toMap().value("RESULT");
        return {};
    }
};
} // namespace

TEST_F(BatteryInformationOnMac, NotebookBatteryFillsTheTableAndTheExtras)
{
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    const auto rows = tableRows(*report);
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].titleKey, "LOCALIZE_COMMON_SERIAL_NUMBER");
    EXPECT_EQ(rows[0].value, "D865033Y2CXF9CPAW");
    EXPECT_EQ(rows[3].value.toDate(), QDate(2016, 5, 12)); // the date itself, not a text
    // The age row counts days up to today, so its expected value is computed at run time.
    EXPECT_EQ(rows[4].value.toLongLong(), QDate(2016, 5, 12).daysTo(QDate::currentDate()));
    EXPECT_EQ(rows[5].value.toLongLong(), 137);
    EXPECT_EQ(displayText(rows[6].value), "6284");
    EXPECT_EQ(displayText(rows[7].value), "6669");
    // 6284 / 6669 = 0.9423, shown with one decimal as "94.2 %".
    EXPECT_EQ(rows[8].value, "94.2 %");

    const QVariantMap body = extrasBody(*report, "token", "C02XYZ");
    EXPECT_EQ(body.value("EXAM_TOKEN"), "token");
    EXPECT_EQ(body.value("IMEI"), "C02XYZ");
    QList<int> ids;
    for (const QVariant &e : extras(body))
        ids.append(e.toMap().value("EXTRA_ID").toInt());
    // Eleven extras, in this order, with the ids following the body's list.
    EXPECT_EQ(ids, (QList<int>{31, 32, 33, 34, 35, 36, 37, 38, 53, 84, 85}));
    EXPECT_EQ(extra(body, 31).toLongLong(), 137);
    EXPECT_EQ(extra(body, 33).toLongLong(), 4370);
    EXPECT_EQ(extra(body, 35).toLongLong(), 3012);
    EXPECT_EQ(extra(body, 38), "bq20z451");
    EXPECT_EQ(extra(body, 53).toInt(), 70); // 4370 / 6284 = 69.54 %
    EXPECT_EQ(extra(body, 84), "SMP");
    EXPECT_EQ(extra(body, 85), "2016/05/12 00:00");
    EXPECT_EQ(verdict(report.get()), Verdict::Passed);
}

// 600 / 1000 is exactly 60.0 % and passes, so the threshold is inclusive. 599 gives 59.9 % and
// fails.
TEST_F(BatteryInformationOnMac, HealthDecidesAtSixtyPerCent)
{
    const struct
    {
        QVariant design, maximum;
        Verdict expected;
        const char *health;
    } cases[] = {
        {1000, 600, Verdict::Passed, "60.0 %"},
        {1000, 599, Verdict::Failed, "59.9 %"}, // a worn battery
        {0, 600, Verdict::Failed, "Unknown"},   // no design capacity: health unknown
        {QVariant(), 600, Verdict::Failed, "Unknown"},
        {1000, -600, Verdict::Failed, "Unknown"}, // a negative maximum is no reading
        {1000, QVariant(), Verdict::Failed, "0.0 %"},   // a missing maximum counts as 0
    };
    for (const auto &c : cases) {
        // The report is rebuilt after each edit so it reads the new registry values.
        setCapacities(c.design, c.maximum);
        const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
        EXPECT_EQ(verdict(report.get()), c.expected) << c.design.toString().toStdString() << "/" << c.maximum.toInt();
        EXPECT_EQ(tableRows(*report)[8].value, c.health) << c.design.toString().toStdString() << "/" << c.maximum.toInt();
    }
    // The cycle limit, when there is one, includes its own count.
    platform::sim::setRegistryProperty(battery(), "CycleCount", 1000);
    auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    setCapacities(1000, 900);
    report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    // 900 / 1000 is 90 % health, so only the cycle count decides here: 1000 at a limit of 1000
    // passes, and 1001 fails.
    EXPECT_EQ(verdict(report.get(), 0.6, 1000), Verdict::Passed);
    platform::sim::setRegistryProperty(battery(), "CycleCount", 1001);
    report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    EXPECT_EQ(verdict(report.get(), 0.6, 1000), Verdict::Failed);
    EXPECT_EQ(verdict(report.get()), Verdict::Passed); // no limit
    // A count beyond 32 bits is that many cycles, never the small number it wraps to.
    platform::sim::setRegistryProperty(battery(), "CycleCount", (qint64(1) << 32) + 5);
    report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    EXPECT_EQ(verdict(report.get(), 0.6, 1000), Verdict::Failed);
    // No report at all is NotAvailable, not Failed.
    EXPECT_EQ(verdict(nullptr), Verdict::NotAvailable);
}

TEST_F(BatteryInformationOnMac, MissingCapacitiesGiveAChargeOfMinusOne)
{
    const struct
    {
        QVariant maximum, current;
        int charge;
    } cases[] = {{6000, 3000, 50}, {6000, 3003, 50}, {6000, 3003 + 27, 51}, {0, 3000, -1},
                 {QVariant(), 3000, -1}, {6000, QVariant(), -1},
                 {-6000, 3000, -1}}; // never a negative percentage
    // Charge is current / maximum rounded: 3003 / 6000 = 50.05 gives 50, and 3030 / 6000 = 50.5
    // gives 51, so halves round up.
    for (const auto &c : cases) {
        // Design stays at 6669, so only the maximum and current readings vary between cases.
        setCapacities(6669, c.maximum, c.current);
        const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
        EXPECT_EQ(chargePercentage(*report), c.charge) << c.maximum.toInt() << " " << c.current.toInt();
        const QVariantMap body = extrasBody(*report, {}, {});
        EXPECT_EQ(extra(body, 53).toInt(), c.charge);
        // A missing maximum also shows as -1 in extra 34.
        if (!c.maximum.isValid()) {
            EXPECT_EQ(extra(body, 34).toLongLong(), -1);
        }
    }
}

// The report is still built without the power-source entry; only the values read from it become
// unknown.
TEST_F(BatteryInformationOnMac, NotebookWithoutAPowerSourceEntryFailsOnAnUnknownHealth)
{
    ASSERT_TRUE(platform::sim::removeEntry(battery()));
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    EXPECT_EQ(verdict(report.get()), Verdict::Failed); // a notebook without the entry: health unknown
    // A Mac that is no notebook and has no power-source entry has no battery to judge.
    EXPECT_EQ(verdict(report.get(), kHealthPassThreshold, kCyclePassThreshold, false), Verdict::NotAvailable);
    const auto rows = tableRows(*report);
    EXPECT_EQ(rows[3].value, "Unknown");
    EXPECT_EQ(rows[8].value, "Unknown");
    const QVariantMap body = extrasBody(*report, {}, {});
    EXPECT_EQ(extra(body, 85), "Unknown");
    EXPECT_EQ(extra(body, 53).toInt(), -1);
}
