#pragma once
// The simulated Mac's radios and sensors beyond the basic devices: Bluetooth devices in range and
// paired, the ambient-light sensor, and the places the machine is at. Part of the machine state
// (sim_machine.h); read by sim_bluetooth.cpp, sim_sensors.cpp and sim_location.cpp, changed through sim_sensors_control.h.
#include "platform/bluetooth.h"
#include "platform/location.h"
#include "platform/service_connection.h"

#include <QList>
#include <QVariantMap>
#include <optional>

namespace platform::sim {

struct SimInquiryDevice
{
    BluetoothDeviceInfo device;
    double seconds = 1.0; // after the inquiry's start
};

struct SimPlace
{
    Coordinate coordinate;
    std::optional<Placemark> placemark; // nothing: the geocoder fails with `geocoderError`
    QString geocoderError;
};

struct SimSensors
{
    // Bluetooth.
    QList<SimInquiryDevice> inquiryDevices;
    QList<BluetoothDeviceInfo> pairedDevices;
    // The Intel light sensor (the ambient-light controller's selector 0; the display-services
    // client's "AggregatedLux" is among the machine's display-services properties): its raw
    // value, an open failure, and read results queued before the steady value (0: the value, else
    // the error code of that read).
    quint64 lightSensorRaw = 0;
    IoReturn lightSensorOpenError = kIoReturnSuccess;
    QList<IoReturn> lightSensorReads;
    // Location services: on or off, the program's authorisation and its when-in-use requests.
    bool locationServicesEnabled = true;
    int locationAuthorization = locationNotDetermined;
    int whenInUseRequests = 0;
    QList<SimPlace> places;
    int place = 0; // the place the machine is at now
};

// Reads the profile's "bluetooth" (devices), "ambientLight" and "location" sections; throws
// ProfileFieldError on a bad field.
void buildSensors(const QVariantMap &document, SimSensors &sensors);
// The "bluetooth" section (sim_bluetooth.cpp) and the "location" section (sim_location.cpp).
void buildBluetooth(const QVariantMap &document, SimSensors &sensors);
void buildLocation(const QVariantMap &document, SimSensors &sensors);

} // namespace platform::sim
