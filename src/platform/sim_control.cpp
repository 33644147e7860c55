/*
 * Carries out the control interface tests use to drive the simulated machine. Almost every
 * function runs its change through change(), which calls Machine::with, so each edit of the shared
 * MachineState is one locked step. Registry edits mark entries, which stay in the map, and send
 * FirstMatch or Terminated notifications. Changes that alter the battery's rate (load, power
 * source, currents) first call advanceBattery, so time up to now counts at the old settings. Clock
 * and source setters replace functions held on the Machine itself and reset the time stamps taken
 * from them.
 */
#include "platform/sim_control.h"
#include "platform/sim_machine.h"
#include <algorithm>

#include <QSet>

#include <algorithm>

namespace platform::sim {
namespace {

template<class F>
auto change(F f)
{
    // Returns whatever f returns, so look-ups and edits share one helper.
    return Machine::instance().with([&](MachineState &s) { return f(s); });
}

// Post-order: descendants are appended to gone before their parent. The entries stay in the map,
// marked terminated.
void dropSubtree(MachineState &s, EntryId id, QList<EntryId> &gone)
{
    SimEntry &e = s.entries[id];
    for (EntryId child : std::as_const(e.children))
        dropSubtree(s, child, gone);
    e.terminated = true;
    gone.append(id);
}

} // namespace

bool useProfile(const QString &path, QString *error) { return Machine::instance().use(path, error); }

void reset() { Machine::instance().reset(); }

QString currentProfileFile()
{
    return change([](MachineState &s) { return s.file; });
}

void injectFailure(const QString &failure)
{
    change([&](MachineState &s) { s.failures.insert(failure); });
}

void clearFailure(const QString &failure)
{
    change([&](MachineState &s) { s.failures.remove(failure); });
}

void clearFailures()
{
    change([](MachineState &s) { s.failures.clear(); });
}

void setPreferredLanguages(const QStringList &languages)
{
    change([&](MachineState &s) { s.host.preferredLanguages = languages; });
}

void setOsVersion(int major, int minor, int patch)
{
    change([&](MachineState &s) { s.host.osVersion = QVersionNumber(major, minor, patch); });
}

void setDarkAppearance(bool dark)
{
    change([&](MachineState &s) { s.host.appearance = dark ? QStringLiteral("dark") : QStringLiteral("light"); });
}

void setSysctl(const QString &name, const QVariant &value)
{
    change([&](MachineState &s) {
        if (!value.isValid())
            s.sysctl.remove(name);
        else if (value.typeId() == QMetaType::QString)
            s.sysctl.insert(name, value);
        else
            s.sysctl.insert(name, value.toLongLong());
    });
}

EntryId entryById(const QString &profileId)
{
    // A linear search for the first live entry with that profile id, so a removed entry does not
    // hide a re-attached one; kNoEntry when none matches.
    return change([&](MachineState &s) {
        for (const SimEntry &e : std::as_const(s.entries))
            if (!e.terminated && e.profileId == profileId)
                return e.id;
        return kNoEntry;
    });
}

EntryId attachEntry(EntryId parent, const QString &className, const QString &name,
                    const QVariantMap &properties, const QString &profileId)
{
    return change([&](MachineState &s) {
        // kNoEntry as parent means the root. An unknown or terminated parent refuses the attach.
        // Ids come from nextId and are never reused.
        if (parent == kNoEntry)
            parent = s.root;
        if (!s.entries.contains(parent) || s.entries.value(parent).terminated)
            return kNoEntry;
        SimEntry e;
        e.id = s.nextId++;
        e.profileId = profileId;
        e.className = className;
        e.name = name;
        e.parent = parent;
        e.properties = properties;
        s.entries.insert(e.id, e);
        s.entries[parent].children.append(e.id);
        notify(s, RegistryNotification::FirstMatch, {e.id});
        return e.id;
    });
}

namespace {

EntryId firstUsbController(const MachineState &s)
{
    // The live entry with the lowest id among those conforming to "AppleUSBHostController";
    // kNoEntry when there is none.
    EntryId controller = kNoEntry;
    for (const SimEntry &e : std::as_const(s.entries))
        if (!e.terminated && conforms(s, e.className, QStringLiteral("AppleUSBHostController"))
            && (controller == kNoEntry || e.id < controller))
            controller = e.id;
    return controller;
}

// The location id of port `port` below a parent at `base`: the first empty tier from bit 20 down.
qlonglong locationBelow(qlonglong base, int port)
{
    // For base 0x14000000 bits 20–23 are zero, so port 2 gives 0x14200000. For base 0x14200000
    // that tier is taken, the shift drops to 16, and port 3 gives 0x14230000. If every tier from
    // 20 down to 4 is taken, the port goes into the lowest four bits. Ports are masked to four
    // bits, so 17 acts as 1.
    int shift = 20;
    while (shift > 0 && ((base >> shift) & 0xF) != 0)
        shift -= 4;
    return base | (qlonglong(port & 0xF) << shift);
}

} // namespace

EntryId attachUsbDevice(const UsbDevice &device)
{
    // A hub wins over a controller. The first controller and the parent's "locationID" (0 when
    // missing) are read in one locked step; the attach itself takes a second.
    EntryId parent = device.hub != kNoEntry ? device.hub : device.controller;
    qlonglong location = 0;
    change([&](MachineState &s) {
        if (parent == kNoEntry)
            parent = firstUsbController(s);
        location = s.entries.value(parent).properties.value(QStringLiteral("locationID")).toLongLong();
    });
    if (parent == kNoEntry)
        return kNoEntry;
    QVariantMap props{{QStringLiteral("USB Product Name"), device.name},
                      {QStringLiteral("idVendor"), qlonglong(device.vendorId)},
                      {QStringLiteral("idProduct"), qlonglong(device.productId)},
                      {QStringLiteral("PortNum"), qlonglong(device.portNum)},
                      {QStringLiteral("locationID"), locationBelow(location, device.portNum)}};
    if (device.builtIn)
        props.insert(QStringLiteral("Built-In"), qlonglong(1));
    return attachEntry(parent, QStringLiteral("IOUSBHostDevice"), device.name, props);
}

int freeUsbPort(EntryId controller)
{
    return change([&](MachineState &s) {
        if (controller == kNoEntry)
            controller = firstUsbController(s);
        if (controller == kNoEntry)
            return 0;
        QSet<qlonglong> taken;
        // Only live direct children count, so devices behind a hub leave the controller's ports
        // free. Ports 1 to 15 are tried in order.
        for (EntryId child : s.entries.value(controller).children)
            if (!s.entries.value(child).terminated)
                taken.insert(s.entries.value(child).properties.value(QStringLiteral("PortNum")).toLongLong());
        for (int port = 1; port <= 15; ++port)
            if (!taken.contains(port))
                return port;
        return 0;
    });
}

bool removeEntry(EntryId entry)
{
    return change([&](MachineState &s) {
        // The root, unknown entries and entries already removed cannot be removed.
        if (!s.entries.contains(entry) || entry == s.root || s.entries.value(entry).terminated)
            return false;
        QList<EntryId> gone;
        dropSubtree(s, entry, gone);
        // Only the link from the parent is dropped; the entry remains in the map as terminated.
        s.entries[s.entries.value(entry).parent].children.removeAll(entry);
        notify(s, RegistryNotification::Terminated, gone);
        return true;
    });
}

void setRegistryProperty(EntryId entry, const QString &key, const QVariant &value)
{
    change([&](MachineState &s) {
        // Unknown ids are ignored.
        if (s.entries.contains(entry))
            s.entries[entry].properties.insert(key, value);
    });
}

void removeRegistryProperty(EntryId entry, const QString &key)
{
    change([&](MachineState &s) {
        if (s.entries.contains(entry))
            s.entries[entry].properties.remove(key);
    });
}

void setCpuLoad(double level)
{
    change([&](MachineState &s) {
        advanceBattery(s); // the charge up to now counts at the old load
        // A fixed level: loadMeasured off, the value clamped to 0..1.
        s.loadMeasured = false;
        s.cpuLoad = std::clamp(level, 0.0, 1.0);
    });
}

double cpuLoad()
{
    return change([](MachineState &s) { return loadLevel(s); });
}

void followMeasuredLoad()
{
    change([](MachineState &s) {
        advanceBattery(s);
        s.loadMeasured = true;
        s.lastCpuSeconds.reset();
        // The measured curve starts from the present fixed level. The reset CPU reading makes the
        // next one start a fresh measure.
        s.measuredTarget = s.cpuLoad;
        s.levelAtMs = loadClockMs();
    });
}

void setLoadClock(std::function<qint64()> nowMs)
{
    change([&](MachineState &s) {
        Machine::instance().loadClock = std::move(nowMs);
        // Times of the old clock mean nothing on the new one.
        s.battery.atMs.reset();
        s.lastCpuSeconds.reset();
        s.levelAtMs = loadClockMs();
    });
}

void setCpuTicksSource(std::function<std::optional<HostCpuLoadInfo>()> source)
{
    change([&](MachineState &) { Machine::instance().ticksSource = std::move(source); });
}

void setProgramCpuTimeSource(std::function<std::optional<double>()> source)
{
    change([&](MachineState &s) {
        Machine::instance().programCpuSource = std::move(source);
        s.lastCpuSeconds.reset(); // the next reading starts a new measure
    });
}

bool setSmcValue(const QString &key, double value)
{
    // The name becomes a four-character code. Only the first key with that code is changed,
    // encoded at its present byte width; clearing idle and load stops it following the load. False
    // for an unknown key or a value its type cannot encode.
    const quint32 code = fourCC(key);
    return change([&](MachineState &s) {
        for (SimSmcKey &k : s.smcKeys) {
            if (k.key != code)
                continue;
            const auto bytes = encodeSmc(k.type, int(k.bytes.size()), value);
            if (!bytes)
                return false;
            k.bytes = *bytes;
            k.idle.reset();
            k.load.reset();
            return true;
        }
        return false;
    });
}

void setSmcKey(const QString &key, const QString &type, const QByteArray &bytes)
{
    const quint32 code = fourCC(key);
    change([&](MachineState &s) {
        // The bytes are cut to the block's capacity. A replaced key also loses its idle and load
        // values.
        SimSmcKey k{code, fourCC(type), bytes.left(SmcBlock::kDataCapacity), {}, {}, {}};
        for (SimSmcKey &existing : s.smcKeys) {
            if (existing.key == code) {
                existing = k;
                return;
            }
        }
        // keep the controller's order: sorted by key
        auto at = std::find_if(s.smcKeys.begin(), s.smcKeys.end(),
                               [&](const SimSmcKey &e) { return e.key > code; });
        s.smcKeys.insert(at, k);
    });
}

void removeSmcKey(const QString &key)
{
    const quint32 code = fourCC(key);
    change([&](MachineState &s) {
        s.smcKeys.removeIf([&](const SimSmcKey &k) { return k.key == code; });
    });
}

void setHidTemperature(const QString &product, double celsius)
{
    change([&](MachineState &s) {
        // An existing sensor for the product is replaced in place, with its load-following
        // cleared; a new product is appended.
        for (SimHidSensor &sensor : s.hidSensors) {
            if (sensor.product == product) {
                sensor.celsius = celsius;
                sensor.load.reset();
                return;
            }
        }
        s.hidSensors.append({product, celsius, {}});
    });
}

void setSmartData(EntryId device, const QByteArray &page)
{
    change([&](MachineState &s) {
        if (!s.entries.contains(device))
            return;
        // Pads or cuts to 512 bytes: a 100-byte page gets 412 zero bytes. Unknown entries are
        // ignored.
        QByteArray full = page.left(512);
        full.append(QByteArray(512 - full.size(), '\0'));
        s.entries[device].smartPage = full;
    });
}

void setExternalPower(const std::optional<QVariantMap> &adapterDetails)
{
    change([&](MachineState &s) {
        advanceBattery(s); // the charge up to now counts at the old rate
        s.adapter = adapterDetails;
        const bool external = adapterDetails.has_value();
        if (s.powerDescription)
            s.powerDescription->insert(QStringLiteral("Power Source State"),
                                       external ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
        // Every live entry conforming to "IOPMPowerSource" gets "ExternalConnected"; then the
        // battery's charging flags follow the new source.
        for (SimEntry &e : s.entries)
            if (!e.terminated && conforms(s, e.className, QStringLiteral("IOPMPowerSource")))
                e.properties.insert(QStringLiteral("ExternalConnected"), external);
        updateChargingAfterPowerChange(s);
    });
}

void setBatteryCurrents(double idleDrainMa, double loadDrainMa, double chargeMa)
{
    change([&](MachineState &s) {
        advanceBattery(s);
        // Negative currents become zero; the charge so far is first counted at the old currents.
        s.battery.idleDrainMa = std::max(0.0, idleDrainMa);
        s.battery.loadDrainMa = std::max(0.0, loadDrainMa);
        s.battery.chargeMa = std::max(0.0, chargeMa);
    });
}

void setTimeRemaining(double seconds)
{
    change([&](MachineState &s) { s.timeRemaining = seconds; });
}

void setScreens(const QList<ScreenInfo> &screens)
{
    change([&](MachineState &s) { s.screens = screens; });
}

void setWifi(const std::optional<WifiInterfaceInfo> &wifi)
{
    change([&](MachineState &s) { s.wifi = wifi; });
}


void setPolicyCheck(AuthPolicy policy, const PolicyCheck &check)
{
    change([&](MachineState &s) { s.policies.insert(int(policy), check); });
}

void setBluetoothPowerState(const std::optional<bool> &on)
{
    change([&](MachineState &s) { s.bluetoothPower = on; });
}

QList<DefaultsWrite> defaultsWriteLog()
{
    Machine &machine = Machine::instance();
    // The write log belongs to the Machine, not its state, so the reference is captured to copy
    // the log while the lock is held.
    return machine.with([&](MachineState &) { return machine.defaultsLog; });
}

} // namespace platform::sim
