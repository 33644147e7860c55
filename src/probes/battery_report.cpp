/*
 * Reads a notebook battery from the first IOPMPowerSource entry of the registry.
 * initWithMasterPort makes a report and reads it once. Each later call to batteryDetailsWithError
 * copies the entry's whole property map again, and the first successful call also runs
 * readIdentity. readLiveValues then runs on every successful call. The free functions decode a
 * manufacture date, either from a packed 16-bit value or from the digits of a serial number.
 * chipFacts takes the chip flags and production year from the app delegate's device-information
 * object.
 */
#include "probes/battery_report.h"

#include "app/app_delegate.h"
#include "service/quenvo_log_sender.h"

#include <algorithm>

namespace {
// Nothing only when the key is absent; a present value goes through QVariant::toLongLong, which
// gives 0 for a value that does not convert.
std::optional<qint64> number(const QVariantMap &dict, const QString &key)
{
    const QVariant value = dict.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toLongLong(); // an unsigned 64-bit amperage reads back as its signed value
}

// The chip and production facts of the device-information object.
struct ChipFacts
{
    bool appleSilicon = false;
    int produceYear = 0;
};

// Apple silicon when any one of the five flags is true. Without a delegate or device-information
// object both facts keep their defaults, so the production year is 0.
ChipFacts chipFacts()
{
    ChipFacts facts;
    AppDelegate *delegate = AppDelegate::shared();
    QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    if (!info)
        return facts;
    for (const char *flag : {"isM1", "isM2", "isM3", "isM4", "isM5"}) {
        if (info->property(flag).toBool())
            facts.appleSilicon = true;
    }
    facts.produceYear = info->property("ProduceYear").toInt();
    return facts;
}
} // namespace

// Example: 19055 >> 9 = 37, so the year is 2017; (19055 >> 5) & 15 = 3; 19055 & 31 = 15; the date
// is 2017-03-15. A month field of 0 or 13 to 15, or a day of 0, gives no valid date and so
// nothing.
std::optional<QDate> decodePackedManufactureDate(qint64 packed)
{
    if (packed < 0 || packed > 0xFFFF)
        return std::nullopt; // more than the 16 bits of a packed date: no date at all
    const QDate date(int(packed >> 9) + 1980, int((packed >> 5) & 15), int(packed & 31));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> manufactureDateFromSerial(const QString &serial, int produceYear)
{
    if (serial.size() < 7)
        return std::nullopt;
    for (int i = 3; i <= 6; ++i) {
        // Both tests are needed: isDigit alone would accept digits of other scripts, and the ASCII
        // limit keeps digitValue between 0 and 9.
        if (!serial[i].isDigit() || serial[i].unicode() > 127)
            return std::nullopt;
    }
    const int digit = serial[3].digitValue();
    // With produceYear 2018, digit 5 gives 2018 - 2015 = 3, under 6, so 2015; digit 1 gives 2018 -
    // 2011 = 7, so 2021. With an unknown production year of 0 the difference is negative, so the
    // year is always 2010 + digit.
    const int year = produceYear - (2010 + digit) < 6 ? 2010 + digit : 2020 + digit;
    // The two week digits are not range-checked: "07" is week 7, and "00" reaches the Monday one
    // week before week 1.
    const int week = serial.mid(4, 2).toInt();
    const int dayOffset = serial[6].digitValue();
    const QDate monday = ZVSystemKitBatteryReport::getFirstDayInWeek(week, year);
    if (!monday.isValid())
        return std::nullopt;
    return monday.addDays(dayOffset);
}

QDate ZVSystemKitBatteryReport::getFirstDayInWeek(int week, int year)
{
    // 4 January always lies in the first week.
    const QDate fourth(year, 1, 4);
    if (!fourth.isValid())
        return {};
    // Moves back to that week's Monday: in 2021, 4 January is a Monday (day 1), so week 1 begins
    // on 4 January. In 2020 it is a Saturday (day 6), so 1 - 6 = -5 gives 30 December 2019.
    const QDate firstMonday = fourth.addDays(1 - fourth.dayOfWeek());
    return firstMonday.addDays(qint64(week - 1) * 7);
}

int ZVSystemKitBatteryReport::daysBetween(const QDate &from, const QDate &to)
{
    // Counts both ends: the same day gives 1, and the next day gives 2.
    return int(from.daysTo(to)) + 1;
}

// Only the success of the port request is checked; the port itself is not kept, and every read
// goes through platform::registry(). A report is returned even when its first battery read fails.
std::unique_ptr<ZVSystemKitBatteryReport> ZVSystemKitBatteryReport::initWithMasterPort(quint32 masterPort)
{
    if (masterPort == 0) {
        quint32 port = 0;
        if (platform::registry().masterPort(port) != platform::kIoReturnSuccess)
            return nullptr;
    }
    std::unique_ptr<ZVSystemKitBatteryReport> report(new ZVSystemKitBatteryReport);
    report->batteryDetailsWithError();
    return report;
}

// The entry is looked up only until a first read succeeds. A failed look-up leaves the flag unset,
// so the next call searches again. A failed property read keeps every earlier value.
bool ZVSystemKitBatteryReport::batteryDetailsWithError()
{
    const platform::Registry &registry = platform::registry();
    if (!m_firstRunDoneForBattery) {
        m_batEntry = registry.firstMatchingService(platform::Matching::ofClass(QStringLiteral("IOPMPowerSource")));
        if (m_batEntry == platform::kNoEntry)
            return false;
    }
    const auto properties = registry.properties(m_batEntry);
    if (!properties)
        return false;
    // Replaced wholesale on each read, so a key that readIdentity removes from the copy comes back
    // on the next read; the identity itself is not read again.
    m_batteryRawDict = *properties;
    if (!m_firstRunDoneForBattery) {
        readIdentity();
        m_firstRunDoneForBattery = true;
    }
    readLiveValues();
    return true;
}

void ZVSystemKitBatteryReport::readIdentity()
{
    const QVariantMap &raw = m_batteryRawDict;
    const QString batterySerial = raw.value(QStringLiteral("BatterySerialNumber")).toString();
    // BatterySerialNumber is preferred and Serial is the fallback; when both are empty the serial
    // becomes the text "Unknown".
    const QString serial = batterySerial.isEmpty() ? raw.value(QStringLiteral("Serial")).toString() : batterySerial;
    m_serial = serial.isEmpty() ? QStringLiteral("Unknown") : serial;

    const ChipFacts facts = chipFacts();
    if (facts.appleSilicon) {
        // The registry's manufacture date is not trusted on Apple silicon.
        m_batteryRawDict.remove(QStringLiteral("ManufactureDate"));
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("is M Series"));
        m_manufactureDate.reset();
    } else if (raw.contains(QStringLiteral("ManufactureDate"))) {
        m_manufactureDate = decodePackedManufactureDate(raw.value(QStringLiteral("ManufactureDate")).toLongLong());
        m_age = m_manufactureDate ? m_manufactureDate->daysTo(QDate::currentDate()) : -1;
    } else if (raw.value(QStringLiteral("BatteryData")).toMap().contains(QStringLiteral("ManufactureDate"))) {
        // A serial that carries no date is treated as unknown: date and age keep their values.
        if (const auto date = manufactureDateFromSerial(m_serial, facts.produceYear);
            date && m_serial != QLatin1String("Unknown")) {
            m_manufactureDate = date;
            m_age = daysBetween(*date, QDate::currentDate());
        }
    } else {
        m_manufactureDate.reset();
        m_age = -1;
    }

    // -1 when the entry has no design cycle count; model and maker keep "Unknown" unless their
    // keys are present.
    m_designedCycleCount = number(raw, QStringLiteral("DesignCycleCount9C")).value_or(-1);
    if (raw.contains(QStringLiteral("DeviceName")))
        m_model = raw.value(QStringLiteral("DeviceName")).toString();
    if (raw.contains(QStringLiteral("Manufacturer")))
        m_manufacturer = raw.value(QStringLiteral("Manufacturer")).toString();
}

void ZVSystemKitBatteryReport::readLiveValues()
{
    const QVariantMap &raw = m_batteryRawDict;
    // Flags missing from the map read as false; a missing amperage, voltage or temperature reads
    // as 0, and a missing cycle count reads as -1.
    m_isPresent = raw.value(QStringLiteral("BatteryInstalled")).toBool();
    m_isFull = raw.value(QStringLiteral("FullyCharged")).toBool();
    m_isCharging = raw.value(QStringLiteral("IsCharging")).toBool();
    m_isACConnected = raw.value(QStringLiteral("ExternalConnected")).toBool();
    m_amperage = number(raw, QStringLiteral("Amperage")).value_or(0);
    // The raw capacities are preferred, and each falls back to its plain key on its own.
    m_currentCapacity = number(raw, QStringLiteral("AppleRawCurrentCapacity"));
    if (!m_currentCapacity)
        m_currentCapacity = number(raw, QStringLiteral("CurrentCapacity"));
    m_maxCapacity = number(raw, QStringLiteral("AppleRawMaxCapacity"));
    if (!m_maxCapacity)
        m_maxCapacity = number(raw, QStringLiteral("MaxCapacity"));
    m_designedCapacity = number(raw, QStringLiteral("DesignCapacity"));
    m_voltage = number(raw, QStringLiteral("Voltage")).value_or(0);
    m_cycleCount = number(raw, QStringLiteral("CycleCount")).value_or(-1);
    m_temperature = number(raw, QStringLiteral("Temperature")).value_or(0);

    // Health needs a design capacity; a negative maximum is no reading (a missing one counts as 0).
    const qint64 design = m_designedCapacity.value_or(0);
    const qint64 maximum = m_maxCapacity.value_or(0);
    // Design 5000 and maximum 4500 give 90; a maximum of 5200 gives 104, capped to 100.
    if (design > 0 && maximum >= 0)
        m_health = std::min(100.0, double(maximum) / double(design) * 100.0);
    else
        m_health.reset();
    // Both values are divided by 1000 before multiplying: amperage -1500 and voltage 12000 give
    // -1.5 * 12 = -18, so the sign follows the amperage.
    m_power = double(m_amperage) / 1000.0 * double(m_voltage) / 1000.0;
}

QString ZVSystemKitBatteryReport::manufactureDateText() const
{
    return m_manufactureDate ? m_manufactureDate->toString(Qt::ISODate) : QStringLiteral("Unknown");
}

// QString::number's default format: 90 gives "90", and 87.654321 gives "87.6543".
QString ZVSystemKitBatteryReport::healthText() const
{
    return m_health ? QString::number(*m_health) : QStringLiteral("Unknown");
}
