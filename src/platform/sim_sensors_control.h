#pragma once
// Control of the simulated Mac's Bluetooth devices, ambient light and location (the rest of the
// control interface is in sim_control.h). Program code never includes this file.
#include "platform/bluetooth.h"
#include "platform/location.h"
#include "platform/service_connection.h"

#include <QStringList>
#include <QVariant>
#include <optional>

namespace platform::sim {

// ---- Bluetooth ----
// Devices a running inquiry finds by itself, each some seconds after its start (real time), and
// the inquiry's end after its length. Paced by hand, running inquiries report only what the
// calls below deliver.
void setBluetoothInquiryPacedByHand(bool byHand);
// A device in range answers every running inquiry now (on the calling, main, thread).
void bluetoothDeviceAnswers(const BluetoothDeviceInfo &device);
int runningBluetoothInquiries();
void setPairedBluetoothDevices(const QList<BluetoothDeviceInfo> &devices);

// ---- Ambient light ----
// The display-services client's "AggregatedLux" is set with setDisplayServicesProperty
// (sim_control.h). The light sensor's raw value (Intel), what opening its user client answers, and results of the
// next reads (an error code each, 0 for the value), taken one per read.
void setLightSensorRaw(quint64 raw);
void setLightSensorOpenError(IoReturn error);
void queueLightSensorReads(const QList<IoReturn> &results);
// The light falling on the machine, in lux (what the control panel's light does): sets the
// Apple-silicon reading and the Intel sensor's raw count whose reading is this lux (readings of
// the Intel sensor come in steps of 2 lux: an odd lux reads one less). ambientLight() is what the
// machine's sensor reads now, as a program shows it.
void setAmbientLight(double lux);
double ambientLight();

// ---- Location ----
// Location services on or off, the program's authorisation (a LocationAuthorization), and the
// when-in-use requests the program made so far.
void setLocationServicesEnabled(bool enabled);
void setLocationAuthorization(int status);
int whenInUseAuthorizationRequests();
// Moves the machine to place `index` of the profile's places (wrapping); every user-location
// source that is showing reports it. Returns the index now.
int moveToPlace(int index);
int currentPlace();
int placeCount();

} // namespace platform::sim
