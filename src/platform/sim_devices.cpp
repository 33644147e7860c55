// Screens, volumes, SMART plug-ins, HID temperature sensors, power sources, Wi-Fi and local
// authentication of the simulated Mac (the Bluetooth controller is in sim_bluetooth.cpp).
#include "platform/biometrics.h"
#include "platform/hid_sensors.h"
#include "platform/power_sources.h"
#include "platform/screens.h"
#include "platform/sim_machine.h"
#include "platform/storage_smart.h"
#include "platform/volumes.h"
#include "platform/wifi.h"

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

// Runs f on the shared machine state and returns its result. Every class below reads through this.
template<class F>
auto read(F f)
{
    return Machine::instance().with([&](MachineState &s) { return f(s); });
}

class SimScreens final : public Screens
{
public:
    QList<ScreenInfo> screens() const override { return read([](auto &s) { return s.screens; }); }
    std::optional<ScreenInfo> mainScreen() const override
    {
        // Picks the screen flagged isMain, else the first screen. It gives nullopt only when there
        // are no screens.
        return read([](auto &s) -> std::optional<ScreenInfo> {
            for (const ScreenInfo &sc : s.screens)
                if (sc.isMain)
                    return sc;
            if (!s.screens.isEmpty())
                return s.screens.first();
            return std::nullopt;
        });
    }
};

// "/Volumes/STICK" and "/Volumes/STICK/" name the volume whose URL is "file:///Volumes/STICK/".
QString volumeUrl(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QStringLiteral("file://") + path;
}

class SimVolumes final : public Volumes
{
public:
    // Hidden volumes are dropped unless includeHidden is set.
    QList<VolumeInfo> mountedVolumes(bool includeHidden) const override
    {
        return read([&](auto &s) {
            QList<VolumeInfo> out;
            for (const auto &v : s.volumes)
                if (includeHidden || !v.info.hidden)
                    out.append(v.info);
            return out;
        });
    }
    std::optional<QVariantMap> diskDescription(const QString &volumePath) const override
    {
        return read([&](auto &s) -> std::optional<QVariantMap> {
            // The failure key uses the path as passed, before a slash is added, so
            // "/Volumes/STICK" and "/Volumes/STICK/" are separate failure keys.
            if (s.failures.contains(QStringLiteral("diskDescription:") + volumePath))
                return std::nullopt;
            // Matches on the normalized URL, and the first volume with that URL wins.
            const QString url = volumeUrl(volumePath);
            for (const auto &v : s.volumes)
                if (v.info.url == url)
                    return v.description;
            return std::nullopt;
        });
    }
};

class SimStorageSmart final : public StorageSmart
{
public:
    IoReturn readSmartData(EntryId device, SmartKind kind, QByteArray &page) const override
    {
        // Cleared up front so that every non-success return leaves the page empty.
        page.clear();
        return read([&](auto &s) {
            const auto it = s.entries.constFind(device);
            // An unknown or terminated entry, or a different SMART kind, is unsupported. An
            // injected failure is keyed by profileId, not by EntryId.
            if (it == s.entries.cend() || it->terminated || it->smartKind != kind)
                return kIoReturnUnsupported;
            if (s.failures.contains(QStringLiteral("smart:") + it->profileId))
                return kIoReturnNotReadable;
            page = it->smartPage;
            return kIoReturnSuccess;
        });
    }
};

// With no load, the reading is the fixed celsius value. Otherwise it moves from celsius toward the
// load value by loadLevel: for celsius 40, load 90 and level 0.5, it is 40 + 50 × 0.5 = 65.
double sensorReading(MachineState &s, const sim::SimHidSensor &sensor)
{
    if (!sensor.load)
        return sensor.celsius;
    return sensor.celsius + (*sensor.load - sensor.celsius) * sim::loadLevel(s);
}

class SimHidEventSystem final : public HidEventSystem
{
public:
    std::optional<QList<HidServiceId>> services(int usagePage, int usage) const override
    {
        return read([&](auto &s) -> std::optional<QList<HidServiceId>> {
            if (s.failures.contains(QStringLiteral("hid.services")))
                return std::nullopt;
            QList<HidServiceId> ids;
            // Only this usage pair lists sensors. Any other pair gives an empty list, while an
            // injected failure gives nullopt.
            if (usagePage == 0xFF00 && usage == 5)
                for (qsizetype i = 0; i < s.hidSensors.size(); ++i)
                    ids.append(HidServiceId(i + 1));
            return ids;
        });
    }
    QVariant serviceProperty(HidServiceId service, const QString &key) const override
    {
        return read([&](auto &s) -> QVariant {
            const qsizetype i = qsizetype(service) - 1;
            // Out-of-range ids, including 0, give an invalid QVariant.
            if (i < 0 || i >= s.hidSensors.size())
                return {};
            if (key == QLatin1String("Product"))
                return s.hidSensors[i].product;
            if (key == QLatin1String("PrimaryUsagePage"))
                return qlonglong(0xFF00);
            if (key == QLatin1String("PrimaryUsage"))
                return qlonglong(5);
            return {};
        });
    }
    std::optional<double> temperatureEvent(HidServiceId service) const override
    {
        return read([&](auto &s) -> std::optional<double> {
            const qsizetype i = qsizetype(service) - 1;
            if (i < 0 || i >= s.hidSensors.size())
                return std::nullopt;
            return sensorReading(s, s.hidSensors[i]);
        });
    }
};

class SimPowerSources final : public PowerSources
{
public:
    double timeRemainingEstimate() const override
    {
        // With an adapter present, the estimate is unlimited whatever timeRemaining holds.
        return read([](auto &s) { return s.adapter ? kTimeRemainingUnlimited : s.timeRemaining; });
    }
    QList<QVariantMap> powerSourceDescriptions() const override
    {
        return read([](auto &s) {
            // The battery advances inside the same call before the description is copied, so each
            // call here may change battery state; timeRemainingEstimate does not advance it. At
            // most one description is returned.
            advanceBattery(s);
            return s.powerDescription ? QList<QVariantMap>{*s.powerDescription} : QList<QVariantMap>{};
        });
    }
    std::optional<QVariantMap> externalPowerAdapterDetails() const override
    {
        return read([](auto &s) { return s.adapter; });
    }
};

class SimWifi final : public Wifi
{
public:
    std::optional<WifiInterfaceInfo> defaultInterface() const override
    {
        return read([](auto &s) { return s.wifi; });
    }
    QList<ScannedNetwork> scanForNetworks(QString *error) const override
    {
        return read([&](auto &s) {
            // The error is written whenever a pointer is given, even when the scan error is empty.
            // An empty list comes back when there is no interface, the power is off, or a scan
            // error is set.
            if (error)
                *error = s.wifiScanError;
            if (!s.wifi || !s.wifi->powerOn || !s.wifiScanError.isEmpty())
                return QList<ScannedNetwork>{};
            return s.wifiScan;
        });
    }
};

class SimBiometrics final : public Biometrics
{
public:
    PolicyCheck canEvaluatePolicy(AuthPolicy policy) const override
    {
        return read([&](auto &s) {
            // A policy with no entry gets PolicyCheck{false, -6}.
            return s.policies.value(int(policy), PolicyCheck{false, -6});
        });
    }
};

} // namespace

// Each accessor builds its instance on first call. The classes hold no data, since all of it lives
// in the Machine.
Screens &screens()
{
    static SimScreens instance;
    return instance;
}
Volumes &volumes()
{
    static SimVolumes instance;
    return instance;
}
StorageSmart &storageSmart()
{
    static SimStorageSmart instance;
    return instance;
}
HidEventSystem &hidEventSystem()
{
    static SimHidEventSystem instance;
    return instance;
}
PowerSources &powerSources()
{
    static SimPowerSources instance;
    return instance;
}
Wifi &wifi()
{
    static SimWifi instance;
    return instance;
}
Biometrics &biometrics()
{
    static SimBiometrics instance;
    return instance;
}
} // namespace platform
