// The battery report from Intel and Apple-silicon power-source entries, and on a desktop.
#include "probes/battery_report.h"
#include "support/sensors_fixture.h"

#include <limits>

TEST(BatteryDates, PackedAndSerialManufactureDates)
{
    // 18604 splits as 36×512 + 5×32 + 12, and 0xFF9F as 127×512 + 12×32 + 31; both match the
    // expected dates read as years after 1980.
    EXPECT_EQ(decodePackedManufactureDate(18604), QDate(2016, 5, 12));
    EXPECT_EQ(decodePackedManufactureDate(0), std::nullopt); // month 0 is no date
    EXPECT_EQ(decodePackedManufactureDate(0xFF9F), QDate(2107, 12, 31)); // the last year 16 bits hold
    // Beyond 16 bits the year would overflow (or read centuries ahead): no date.
    for (const qint64 packed : {qint64(0x10000) | 18604, qint64(1) << 40 | 18604, std::numeric_limits<qint64>::max(),
                                std::numeric_limits<qint64>::min(), qint64(-1)})
        EXPECT_EQ(decodePackedManufactureDate(packed), std::nullopt) << packed;
    // Week 3 of 2015 begins on Monday 12 January; day offset 2.
    EXPECT_EQ(manufactureDateFromSerial("ABC5032XYZ", 2016), QDate(2015, 1, 14));
    // 2021 - 2011 is not less than 6: the next decade.
    EXPECT_EQ(manufactureDateFromSerial("ABC1032XYZ", 2021), QDate(2021, 1, 20));
    // The reference year 2016 is less than 6 years past 2011, so digit 1 stays 2011. Week 3 of
    // 2011 starts Monday 17 January, and adding day digit 2 gives the 19th.
    EXPECT_EQ(manufactureDateFromSerial("ABC1032XYZ", 2016), QDate(2011, 1, 19));
    // A serial too short to hold the year, week and day characters gives no date.
    EXPECT_EQ(manufactureDateFromSerial("ABC50", 2016), std::nullopt);
    // A non-digit where the year digit belongs gives no date.
    EXPECT_EQ(manufactureDateFromSerial("ABCx032", 2016), std::nullopt);
    EXPECT_EQ(ZVSystemKitBatteryReport::getFirstDayInWeek(1, 2021), QDate(2021, 1, 4));
    // Week 1 can start in the previous year: 2015's starts on 29 December 2014.
    EXPECT_EQ(ZVSystemKitBatteryReport::getFirstDayInWeek(1, 2015), QDate(2014, 12, 29));
    // Both end dates are counted, so the same day on each end gives 1, not 0.
    EXPECT_EQ(ZVSystemKitBatteryReport::daysBetween(QDate(2015, 1, 14), QDate(2015, 1, 14)), 1);
}

class BatteryOnMac : public SensorsMac
{
protected:
    // The base fixture must be set up before the delegate is given deviceInfo. The tests then set
    // isM1 or ProduceYear on that object before building a report.
    void SetUp() override
    {
        SensorsMac::SetUp();
        delegate.setDeviceInfo(&deviceInfo);
    }
    QObject deviceInfo;
};

TEST_F(BatteryOnMac, IntelBatteryWithPackedDate)
{
    const platform::EntryId battery = platform::sim::entryById("battery");
    // The amperage is stored as the unsigned 64-bit form of -500 and comes back signed. Power is
    // -500 × 12000 / 1,000,000 = -6.0.
    platform::sim::setRegistryProperty(battery, "Amperage", QVariant(qulonglong(-500LL)));
    platform::sim::setRegistryProperty(battery, "Voltage", 12000);
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isPresent());
    EXPECT_EQ(report->serial(), "D865033Y2CXF9CPAW");
    EXPECT_EQ(report->model(), "bq20z451");
    EXPECT_EQ(report->manufacturer(), "SMP");
    EXPECT_EQ(report->manufactureDate(), QDate(2016, 5, 12));
    EXPECT_EQ(report->age(), QDate(2016, 5, 12).daysTo(QDate::currentDate()));
    EXPECT_EQ(report->designedCycleCount(), 1000);
    EXPECT_EQ(report->cycleCount(), 137);
    EXPECT_EQ(report->amperage(), -500);
    EXPECT_DOUBLE_EQ(report->power(), -6.0);
    // Health is the raw maximum capacity over the design capacity as a percentage: 6284 / 6669 ×
    // 100, about 94.2.
    EXPECT_DOUBLE_EQ(report->health().value_or(-1), 6284.0 / 6669.0 * 100.0);
    EXPECT_EQ(report->temperature(), 3012);

    // Live values change on update; the identity does not.
    platform::sim::setRegistryProperty(battery, "BatterySerialNumber", "OTHER");
    // Serial and date are captured once at creation; update leaves them alone even when the entry
    // changes or loses its date.
    platform::sim::setRegistryProperty(battery, "ManufactureDate", 0);
    platform::sim::setRegistryProperty(battery, "CycleCount", 140);
    platform::sim::setRegistryProperty(battery, "AppleRawMaxCapacity", 5200);
    platform::sim::setRegistryProperty(battery, "DesignCapacity", 5000);
    report->update();
    EXPECT_EQ(report->serial(), "D865033Y2CXF9CPAW");
    EXPECT_EQ(report->manufactureDate(), QDate(2016, 5, 12));
    EXPECT_EQ(report->cycleCount(), 140);
    // 5200 / 5000 would be 104 percent; the result is held at 100.
    EXPECT_EQ(report->health(), 100.0);

    platform::sim::setRegistryProperty(battery, "AppleRawMaxCapacity", 4500);
    report->update();
    EXPECT_EQ(report->health(), 90.0);
    // A zero design capacity gives no health at all, shown as "Unknown", rather than a division by
    // zero.
    platform::sim::setRegistryProperty(battery, "DesignCapacity", 0);
    report->update();
    EXPECT_EQ(report->health(), std::nullopt);
    EXPECT_EQ(report->healthText(), "Unknown");
}

TEST_F(BatteryOnMac, AppleSiliconGivesNoDate)
{
    use("mbp18-apple-silicon");
    deviceInfo.setProperty("isM1", true);
    // A valid packed date is present, yet with isM1 set there is no date, the age is 0, and
    // ManufactureDate is removed from the raw dictionary.
    platform::sim::setRegistryProperty(platform::sim::entryById("battery"), "ManufactureDate", 18604);
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->manufactureDate(), std::nullopt);
    EXPECT_EQ(report->manufactureDateText(), "Unknown");
    EXPECT_EQ(report->age(), 0);
    EXPECT_FALSE(report->batteryRawDict().contains("ManufactureDate"));
    EXPECT_TRUE(logged("is M Series"));
}

TEST_F(BatteryOnMac, DateFromSerialWhenOnlyBatteryDataHasOne)
{
    use("mbp18-apple-silicon"); // its entry has only BatteryData.ManufactureDate
    // ProduceYear is the reference year against which the serial's single year digit is placed.
    deviceInfo.setProperty("ProduceYear", 2021);
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->serial(), "F8Y1357000LQ1H3AA");
    // Digit 1, week 35, day 7: 2021 (2021 - 2011 is not less than 6), Monday 30 August + 7.
    EXPECT_EQ(report->manufactureDate(), QDate(2021, 9, 6));
    // This age is one more than daysTo from the serial date, unlike the packed-date case.
    EXPECT_EQ(report->age(), QDate(2021, 9, 6).daysTo(QDate::currentDate()) + 1);
}

TEST_F(BatteryOnMac, DesktopWithoutBattery)
{
    use("macmini-m4");
    const auto report = ZVSystemKitBatteryReport::initWithMasterPort(0);
    ASSERT_TRUE(report);
    // A desktop with no battery is not an error; text fields read "Unknown" and the designed cycle
    // count is -1.
    EXPECT_FALSE(report->batteryDetailsWithError());
    EXPECT_FALSE(report->isPresent());
    EXPECT_EQ(report->serial(), "Unknown");
    EXPECT_EQ(report->manufacturer(), "Unknown");
    EXPECT_EQ(report->manufactureDateText(), "Unknown"); // never today's date
    EXPECT_EQ(report->healthText(), "Unknown");
    EXPECT_EQ(report->designedCycleCount(), -1);

    // With the master-port look-up failing, port 0 gives no report, but an explicit port 7 still
    // gives one.
    platform::sim::injectFailure("registry.masterPort");
    EXPECT_FALSE(ZVSystemKitBatteryReport::initWithMasterPort(0));
    EXPECT_TRUE(ZVSystemKitBatteryReport::initWithMasterPort(7));
}
