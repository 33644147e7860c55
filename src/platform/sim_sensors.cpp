// The Intel light sensor's state and the ambient light of the simulated Mac, the profile's
// "ambientLight" section and their control (the light sensor is read through the ambient-light
// controller's connection, sim_service_connections.cpp). The profile's sensor sections are read
// here; Bluetooth's and location's parts are in sim_bluetooth.cpp and sim_location.cpp.
#include "platform/sim_machine.h"
#include "platform/sim_profile_reader.h"
#include "platform/sim_sensors_control.h"
#include "platform/sim_sensors_state.h"

#include <algorithm>
#include <cmath>

namespace platform::sim {
namespace {

// The Intel light sensor answers raw counts; what they read as is twice the whole part of its
// response curve, which rises steadily up to about 5.5e7 counts (some 15,000 lux).
constexpr quint64 kMaxRaw = 50'000'000;

double responseCurve(double raw)
{
    return std::pow(raw, 4) * -3e-27 + std::pow(raw, 3) * 2.6e-19 + raw * raw * -3.4e-12 + raw * 3.9e-05 - 0.19;
}

double readingOfRaw(quint64 raw)
{
    return double(qint64(responseCurve(double(raw))) * 2);
}

// The count whose reading is `lux` (its even part: readings come in steps of 2 lux): the middle of
// the counts that read so, clear of the edges where rounding could tip it.
quint64 rawForLux(double lux)
{
    const double target = std::floor(std::max(0.0, lux) / 2.0) + 0.5;
    quint64 low = 0, high = kMaxRaw;
    while (low < high) {
        const quint64 middle = low + (high - low) / 2;
        if (responseCurve(double(middle)) < target)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

void buildSensors(const QVariantMap &document, SimSensors &sensors)
{
    sensors = SimSensors();
    buildBluetooth(document, sensors);
    const QVariant light = document.value(QStringLiteral("ambientLight"));
    if (light.isValid() && !light.isNull()) {
        const Reader r = Reader::element(light, QStringLiteral("ambientLight"));
        const double raw = r.number(QStringLiteral("lightSensorRaw"), 0);
        if (raw < 0)
            throw ProfileFieldError{r.field(QStringLiteral("lightSensorRaw")) + QStringLiteral(": negative")};
        sensors.lightSensorRaw = quint64(raw);
        sensors.lightSensorOpenError = IoReturn(r.number(QStringLiteral("lightSensorOpenError"), 0));
    }
    buildLocation(document, sensors);
}

// ---- Control ----

void setLightSensorRaw(quint64 raw)
{
    onSensors([&](SimSensors &s) { s.lightSensorRaw = raw; });
}

void setLightSensorOpenError(IoReturn error)
{
    onSensors([&](SimSensors &s) { s.lightSensorOpenError = error; });
}

void queueLightSensorReads(const QList<IoReturn> &results)
{
    onSensors([&](SimSensors &s) { s.lightSensorReads.append(results); });
}

void setAmbientLight(double lux)
{
    lux = std::max(0.0, lux);
    onMachine([&](MachineState &s) {
        if (s.hasDisplayServices)
            s.displayServices.insert(QStringLiteral("AggregatedLux"), lux);
        s.sensors.lightSensorRaw = rawForLux(lux);
    });
}

double ambientLight()
{
    return onMachine([](MachineState &s) {
        if (s.hasDisplayServices && s.displayServices.value(QStringLiteral("AggregatedLux")).isValid())
            return s.displayServices.value(QStringLiteral("AggregatedLux")).toDouble();
        return readingOfRaw(s.sensors.lightSensorRaw);
    });
}

} // namespace platform::sim
