/*
 * Implements the widget-free temperature rules: rounding, the high-start and rise checks, and the
 * choice of CPU sensor. readSensors builds one refresh either from the HID map (M1 to M4 chips) or
 * from the SMC key list through readKey, using cpuSensorName or cpuRowName to pick the CPU source.
 */
#include "exams/power/temperature_rules.h"

#include <cmath>

namespace TemperatureRules {

double rounded(double celsius)
{
    // Rounded in float first; for example 45.678 becomes 4567.8f, then 4568, then 45.68.
    return double(std::round(float(celsius) * 100.0f)) / 100.0;
}

bool isTooHotToStart(double startCelsius)
{
    // Compared in single precision, so 80.0 is too hot and 79.99 is not.
    return float(startCelsius) >= kHighStart;
}

bool risePasses(std::optional<double> current, double start)
{
    // A start of 40 needs a current above 45; with no current reading, 0 minus a positive start
    // never passes.
    return current.value_or(0.0) - start > kTemperatureDifference;
}

QString cpuSensorName(ChipFamily family)
{
    switch (family) {
    case ChipFamily::M1:
        return QStringLiteral("SOC MTR Temp Sensor0");
    case ChipFamily::M2:
    case ChipFamily::M3:
    case ChipFamily::M4:
        return QStringLiteral("PMU tdie1");
    case ChipFamily::None:
        break;
    }
    return {};
}

QString cpuRowName(bool appleProcessor, bool hasPeciCpu)
{
    if (hasPeciCpu)
        return QStringLiteral("PECI CPU");
    // A PECI CPU sensor wins over the processor kind.
    return appleProcessor ? QString() : QStringLiteral("CPU Core 1");
}

SensorRefresh readSensors(ChipFamily family, bool appleProcessor, bool hasPeciCpu,
                          const QVariantMap &hidTemperatures, const QVariantList &temperatureKeys,
                          const std::function<std::optional<double>(quint32 key)> &readKey)
{
    SensorRefresh refresh;
    // Only readings strictly between 0 and 100 become table rows.
    const auto keep = [](double value) { return value > 0 && value < 100; };
    if (family != ChipFamily::None) {
        const QString cpu = cpuSensorName(family);
        for (auto it = hidTemperatures.begin(); it != hidTemperatures.end(); ++it) {
            const double value = it.value().toDouble();
            if (keep(value))
                refresh.rows.append({it.key(), value});
            if (it.key() == cpu) { // a point even when the reading is outside the table's range
                refresh.cpuPoint = value;
                refresh.hasCpuSource = true;
            }
        }
        // One line naming every row once, after the walk (a line after each sensor repeating the
        // rows so far grows with the square of the sensors).
        QStringList names;
        for (const SensorRow &row : std::as_const(refresh.rows))
            names.append(QStringLiteral("%1 = %2").arg(row.name).arg(row.value));
        refresh.debugLines.append(QStringLiteral("sensor:(%1)").arg(names.join(QStringLiteral(", "))));
        return refresh;
    }
    for (const QVariant &entry : temperatureKeys) {
        const QVariantMap record = entry.toMap();
        const QString name = record.value(QStringLiteral("keyDescription")).toString();
        const auto value = readKey(quint32(record.value(QStringLiteral("intKey")).toLongLong()));
        // Set on the name alone, even when the key gives no valid reading.
        if (name == QLatin1String("PECI CPU"))
            refresh.peciCpuRead = true;
        if (value && keep(*value))
            refresh.rows.append({name, *value});
    }
    // Chosen after the walk, so a PECI CPU sensor read in this same refresh already counts.
    const QString cpu = cpuRowName(appleProcessor, hasPeciCpu || refresh.peciCpuRead);
    // The source comes from the key list, not the readings: a listed CPU key without a valid
    // reading still counts.
    for (const QVariant &entry : temperatureKeys)
        refresh.hasCpuSource = refresh.hasCpuSource
                               || (!cpu.isEmpty() && entry.toMap().value(QStringLiteral("keyDescription")).toString() == cpu);
    // A CPU reading outside 0 to 100 left no row, so it gives no point here.
    for (const SensorRow &row : std::as_const(refresh.rows)) {
        if (!cpu.isEmpty() && row.name == cpu) {
            refresh.cpuPoint = row.value;
            break;
        }
    }
    return refresh;
}

} // namespace TemperatureRules
