#pragma once
// The catalogue of SMC keys the program knows: temperature, voltage, current and power keys, and
// readable names for the ones it shows.
#include <QHash>
#include <QSet>
#include <QString>

class SmcKeyDescriptions
{
public:
    SmcKeyDescriptions();

    QSet<QString> smcTempKeys;
    QSet<QString> smcVoltageKeys;
    QSet<QString> smcCurrentKeys;
    QSet<QString> smcPowerKeys;
    QHash<QString, QString> smcKeyHumanReadableNames;
};
