#pragma once
// Temperature and fan readers for the power and thermal screens: SMC temperatures by key (Intel
// and Apple silicon), fan speeds and fan records, and the HID temperature sensors of Apple
// silicon. The SMC readers share the module connection of smc_interface.h.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// ---- Temperatures (degrees Celsius; nothing when there is no reading) ----
// Decodes a temperature key's bytes: "sp78" exactly, "flt " rounded to a whole degree
// (halves away from zero); other types give no reading.
std::optional<double> smcTemperatureFromBytes(const QString &dataType, const QByteArray &bytes);
// Reads on the module connection as it stands (a closed connection is reopened for the read).
std::optional<double> readSmcTemperature(const QString &key);
// Opens the module connection, reads, closes.
std::optional<double> readSmcTemperatureForKey(const QString &key);
std::optional<double> readCpuProximityTemperature(); // "TC0P"
std::optional<double> readGpuTemperature();          // "TG0T"
std::optional<double> readBatteryTemperature();      // "TB0T"
// Every known temperature key read above 0, under its readable name (or the key when it has
// none); a later key with the same name replaces the earlier value.
QVariantMap readAllSmcTemperatures();
// Sensor product name -> degrees (double) from the HID event system's temperature sensors.
QVariantMap AppleSiliconTemperatureDictionary();

// ---- Fans ----
// Decodes a fan-speed key's bytes: "fpe2" with its quarter units, "flt " rounded; nothing for
// other types.
std::optional<double> smcFanSpeedFromBytes(const QString &dataType, const QByteArray &bytes);
// Revolutions per minute, -1 when the key cannot be read (logged at level 4).
float readSmcFanSpeed(const QString &key);

struct FanRecord
{
    float minimum = 0;
    float maximum = 0;
    float current = 0;
    // max(0, current - minimum) / (maximum - minimum) * 100, clamped to 0..100; 0 when the
    // maximum is not above the minimum.
    float percentage() const;
    // {"minimum speed", "maximum speed", "current speed", "speed percentage"} as floats.
    QVariantMap toMap() const;
};
// The fan's name from its "F%dID" key: the text from data byte 4; "Fan #n" when the key is
// missing; "error" when the read fails.
QString fanNameFromIdKey(int fan, bool readOk, const QByteArray &idBytes);

// Reads one fan's name and speeds into the application state's fan records (`FanDict`). A fan whose three
// speeds cannot all be read gets no record.
void readFanRecord(int fan);
// Reads "FNum" and every fan's record. The first successful read of the count publishes it
// (the fan count of the application state and "FanCountReady"); later reads only refresh records.
void updateFanInfo();

// The names of the fans whose records were read, by fan index (the controller's order; an empty
// name for a fan never read).
QStringList fanNamesInIndexOrder();

// Forgets that the fan count was published and the fans' names (a new run, or between tests).
void resetFanCountPublished();
