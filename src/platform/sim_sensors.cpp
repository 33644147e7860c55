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

// About 28,000 raw counts per lux, near enough to the sensor's curve for the light a person sets.
constexpr double kRawPerLux = 28000.0;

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
        s.sensors.lightSensorRaw = quint64(std::llround(lux * kRawPerLux));
    });
}

double ambientLight()
{
    return onMachine([](MachineState &s) {
        if (s.hasDisplayServices && s.displayServices.value(QStringLiteral("AggregatedLux")).isValid())
            return s.displayServices.value(QStringLiteral("AggregatedLux")).toDouble();
        return double(s.sensors.lightSensorRaw) / kRawPerLux;
    });
}

} // namespace platform::sim
