#pragma once
// What the temperature test decides, free of widgets: where the CPU temperature comes from on a
// chip family, one sensor refresh (read on a worker thread), the start value with its markers,
// the high-start warning and the pass by a rise of more than 5 °C.
#include "exams/power/chip_family.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace TemperatureRules {

constexpr int kTemperatureDifference = 5;  // the rise that passes must be greater than this
constexpr double kNoRun = 1000;            // start value before a run: nothing can pass it
constexpr double kCaptureNext = 9999;      // the next CPU point becomes the start value
constexpr double kWarned = 8888;           // the high-start warning ended the run
constexpr float kHighStart = 80.0f;        // a start at or above this is not tested
constexpr int kCountDown = 60;             // seconds once the load runs

// Two decimals, rounded in single precision as the readings are shown and logged.
double rounded(double celsius);
bool isTooHotToStart(double startCelsius);
// Current minus start greater than the margin; no current temperature counts as 0.
bool risePasses(std::optional<double> current, double start);

// The HID sensor that gives the CPU temperature on an M1 to M4 chip ("SOC MTR Temp Sensor0" on
// M1, "PMU tdie1" on the others); empty for other processors.
QString cpuSensorName(ChipFamily family);

struct SensorRow
{
    QString name;
    double value = 0;
};

struct SensorRefresh
{
    QList<SensorRow> rows;          // the table: readings strictly between 0 and 100 °C
    std::optional<double> cpuPoint; // the refresh's CPU temperature, if there is a source
    bool peciCpuRead = false;       // a sensor named "PECI CPU" was read
    // The machine has the CPU sensor of its kind at all (a reading out of range is no point
    // but still a source); without one the test cannot be made.
    bool hasCpuSource = false;
    QStringList debugLines;         // Apple silicon: "sensor:(name = degrees, ...)", every row once
};

// Where the CPU temperature of a machine without an M1 to M4 chip comes from: the table row
// "PECI CPU" once such a sensor has been read, else "CPU Core 1", except on other Apple
// processors, which then have none (empty).
QString cpuRowName(bool appleProcessor, bool hasPeciCpu);

// One refresh. On an M1 to M4 chip the HID temperature sensors (name -> degrees); else every
// record of the temperature key list ({"key", "intKey", "keyDescription"}) read from the SMC
// (`readKey` gives a number or nothing). `hasPeciCpu` is what earlier refreshes saw.
SensorRefresh readSensors(ChipFamily family, bool appleProcessor, bool hasPeciCpu,
                          const QVariantMap &hidTemperatures, const QVariantList &temperatureKeys,
                          const std::function<std::optional<double>(quint32 key)> &readKey);

} // namespace TemperatureRules
