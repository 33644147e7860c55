#pragma once
// The notebook battery's facts from the power source's registry entry ("IOPMPowerSource"): the
// identity (serial, model, maker, manufacture date, age, design cycle count), read once, and the
// live values (presence, charge state, adapter, current, capacities, voltage, cycles, health,
// temperature, power), read again on every update.
#include "platform/registry.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// Manufacture date packed in 16 bits as ((year - 1980) << 9) | (month << 5) | day; nothing when
// it holds no valid date or does not fit 16 bits.
std::optional<QDate> decodePackedManufactureDate(qint64 packed);
// Manufacture date from a battery serial number: digit 3 the year's last digit (the decade
// chosen so that the year is less than 6 years before `produceYear`), digits 4-5 the week,
// digit 6 the day offset from that week's Monday. Nothing for a serial that does not carry them.
std::optional<QDate> manufactureDateFromSerial(const QString &serial, int produceYear);

class ZVSystemKitBatteryReport
{
public:
    // `masterPort` 0 asks the registry for its master port (nullptr when that fails); any other
    // value is accepted and the default port used. Reads the battery once.
    static std::unique_ptr<ZVSystemKitBatteryReport> initWithMasterPort(quint32 masterPort);

    // Reads the power-source entry; false when there is none or its properties cannot be read.
    bool batteryDetailsWithError();
    void update() { batteryDetailsWithError(); }

    // The Monday of a week (weeks begin on Monday; the first has at least four days in the year).
    static QDate getFirstDayInWeek(int week, int year);
    // Whole days from `from` to `to`, plus one.
    static int daysBetween(const QDate &from, const QDate &to);

    bool isPresent() const { return m_isPresent; }
    bool isFull() const { return m_isFull; }
    bool isCharging() const { return m_isCharging; }
    bool isACConnected() const { return m_isACConnected; }
    qint64 designedCycleCount() const { return m_designedCycleCount; }
    QString serial() const { return m_serial; }
    QString model() const { return m_model; }
    QString manufacturer() const { return m_manufacturer; }
    // Nothing without a battery, on Apple silicon, or when no date could be decoded.
    std::optional<QDate> manufactureDate() const { return m_manufactureDate; }
    // "yyyy-MM-dd", or "Unknown".
    QString manufactureDateText() const;
    qint64 amperage() const { return m_amperage; }
    std::optional<qint64> currentCapacity() const { return m_currentCapacity; }
    std::optional<qint64> maxCapacity() const { return m_maxCapacity; }
    std::optional<qint64> designedCapacity() const { return m_designedCapacity; }
    qint64 voltage() const { return m_voltage; }
    qint64 cycleCount() const { return m_cycleCount; }
    // maximum / design * 100, at most 100; nothing without a battery or a design capacity, or
    // with a negative maximum capacity.
    std::optional<double> health() const { return m_health; }
    // The health as a number text, or "Unknown".
    QString healthText() const;
    qint64 temperature() const { return m_temperature; }
    double power() const { return m_power; }
    qint64 age() const { return m_age; }
    QVariantMap batteryRawDict() const { return m_batteryRawDict; }

private:
    ZVSystemKitBatteryReport() = default;
    void readIdentity();
    void readLiveValues();

    platform::EntryId m_batEntry = platform::kNoEntry;
    bool m_firstRunDoneForBattery = false;
    QVariantMap m_batteryRawDict;

    bool m_isPresent = false;
    bool m_isFull = false;
    bool m_isCharging = false;
    bool m_isACConnected = false;
    qint64 m_designedCycleCount = -1;
    QString m_serial = QStringLiteral("Unknown");
    QString m_model = QStringLiteral("Unknown");
    QString m_manufacturer = QStringLiteral("Unknown");
    std::optional<QDate> m_manufactureDate;
    qint64 m_amperage = 0;
    std::optional<qint64> m_currentCapacity;
    std::optional<qint64> m_maxCapacity;
    std::optional<qint64> m_designedCapacity;
    qint64 m_voltage = 0;
    qint64 m_cycleCount = 0;
    std::optional<double> m_health;
    qint64 m_temperature = 0;
    double m_power = 0;
    qint64 m_age = 0;
};
