// The simulated battery's charge over time (the load clock): it falls on battery power, faster
// under CPU load, and rises on the charger until the battery is full.
#include "platform/sim_machine.h"

#include <algorithm>
#include <cmath>

namespace platform::sim {

namespace {

SimEntry *batteryEntry(MachineState &s)
{
    for (SimEntry &e : s.entries)
        if (!e.terminated && e.className == QStringLiteral("AppleSmartBattery"))
            return &e;
    return nullptr;
}

// The charge's keys: the raw capacities in mAh where the entry has them (the percentage keys
// then follow), else the capacities themselves.
struct ChargeKeys
{
    QString current, maximum;
    bool percentFollows = false;
};

ChargeKeys chargeKeys(const SimEntry &e)
{
    if (e.properties.contains(QStringLiteral("AppleRawCurrentCapacity")) && e.properties.contains(QStringLiteral("AppleRawMaxCapacity")))
        return {QStringLiteral("AppleRawCurrentCapacity"), QStringLiteral("AppleRawMaxCapacity"), true};
    return {QStringLiteral("CurrentCapacity"), QStringLiteral("MaxCapacity"), false};
}

void setCharging(MachineState &s, SimEntry &e, bool charging, bool full)
{
    e.properties.insert(QStringLiteral("IsCharging"), charging);
    e.properties.insert(QStringLiteral("FullyCharged"), full);
    if (s.powerDescription)
        s.powerDescription->insert(QStringLiteral("Is Charging"), charging);
}

} // namespace

// Brings the charge up to the load clock's present time: elapsed hours times the current in mA
// gives the change in mAh. The first call has no stored time, so it uses then = now, changes
// nothing and only starts the clock. If a capacity is missing, is not a number, or the maximum is
// not positive, it returns with no change, but the stored time has already moved on.
void advanceBattery(MachineState &s)
{
    SimEntry *e = batteryEntry(s);
    if (!e)
        return;
    const qint64 now = loadClockMs();
    const qint64 then = s.battery.atMs.value_or(now);
    s.battery.atMs = now;
    const ChargeKeys keys = chargeKeys(*e);
    bool currentOk = false, maximumOk = false;
    const qint64 current = e->properties.value(keys.current).toLongLong(&currentOk);
    const qint64 maximum = e->properties.value(keys.maximum).toLongLong(&maximumOk);
    if (!currentOk || !maximumOk || maximum <= 0)
        return;
    const bool onCharger = s.adapter.has_value();
    // A clock set back counts as no time passing. For example, 90 000 ms gives 0.025 h.
    const double hours = double(std::max<qint64>(0, now - then)) / 3'600'000.0;
    double change = 0;
    // On the charger a full battery gains nothing. Off the charger, with idle 600 mA, load 4000 mA
    // at level 0.5 for 0.025 h, the change is -(600 + 2000) * 0.025 = -65 mAh.
    if (onCharger)
        change = current < maximum ? s.battery.chargeMa * hours : 0;
    else
        change = -(s.battery.idleDrainMa + s.battery.loadDrainMa * std::clamp(loadLevel(s), 0.0, 1.0)) * hours;
    // Fractions of a mAh carry over to the next call, so slow drains still add up. trunc rounds
    // toward zero: a carry of 0.3 plus a change of -65.8 gives -65.5, so whole is -65 and the
    // carry is -0.5.
    const double exact = s.battery.carryMah + change;
    const double whole = std::trunc(exact);
    s.battery.carryMah = exact - whole;
    const qint64 next = std::clamp<qint64>(current + qint64(whole), 0, maximum);
    if (next != current) {
        e->properties.insert(keys.current, next);
        // The percentage is rounded from the new raw value. For example, 2500 of 5000 mAh stores
        // 50.
        if (keys.percentFollows)
            e->properties.insert(QStringLiteral("CurrentCapacity"),
                                 qint64(std::lround(100.0 * double(next) / double(maximum))));
        if (s.powerDescription) {
            const qint64 percent = std::lround(100.0 * double(next) / double(maximum));
            s.powerDescription->insert(QStringLiteral("Current Capacity"), percent);
        }
    }
    // Off the charger the flags stay as updateChargingAfterPowerChange left them when the adapter
    // went away.
    if (onCharger)
        setCharging(s, *e, next < maximum, next >= maximum);
}

// Sets the flags from the stored charge without advancing it. Unreadable values count as 0, so
// with a maximum of 0 the battery is neither charging nor full.
void updateChargingAfterPowerChange(MachineState &s)
{
    SimEntry *e = batteryEntry(s);
    if (!e)
        return;
    const ChargeKeys keys = chargeKeys(*e);
    const qint64 current = e->properties.value(keys.current).toLongLong();
    const qint64 maximum = e->properties.value(keys.maximum).toLongLong();
    const bool onCharger = s.adapter.has_value();
    setCharging(s, *e, onCharger && current < maximum, onCharger && maximum > 0 && current >= maximum);
}

} // namespace platform::sim
