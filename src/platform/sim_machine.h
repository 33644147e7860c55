#pragma once
// The state of the simulated Mac, shared by the backends (sim_*.cpp). One machine per process,
// behind one lock; the backends read it, the control interface changes it.
#include "platform/biometrics.h"
#include "platform/camera.h"
#include "platform/host_statistics.h"
#include "platform/key_codes.h"
#include "platform/location.h"
#include "platform/network.h"
#include "platform/registry.h"
#include "platform/screens.h"
#include "platform/sim_control.h"
#include "platform/sim_profile.h"
#include "platform/sim_sensors_state.h"
#include "platform/smc.h"
#include "platform/storage_smart.h"
#include "platform/volumes.h"
#include "platform/wifi.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QVersionNumber>
#include <atomic>
#include <functional>
#include <memory>

namespace platform::sim {

struct SimEntry
{
    EntryId id = kNoEntry;
    QString profileId;
    QString className;
    QString name;
    EntryId parent = kNoEntry;
    QList<EntryId> children;
    QVariantMap properties;
    QString deviceTreePath;
    bool terminated = false;
    std::optional<SmartKind> smartKind;
    QByteArray smartPage;
};

struct SimSmcKey
{
    quint32 key = 0;
    quint32 type = 0;
    QByteArray bytes;
    std::optional<double> idle; // the decoded value at rest, for keys that follow the load
    std::optional<double> load; // the value at full load
    std::optional<double> top;  // a fan speed "F%dAc" only: the fastest a weak fan ever turns
};

struct SimHidSensor
{
    QString product;
    double celsius = 0;
    std::optional<double> load;
};

struct SimVolume
{
    VolumeInfo info;
    std::optional<QVariantMap> description;
};

// The simulated camera beyond its identity: access, inputs, presets and the pictures it films.
struct SimCamera
{
    int authorization = cameraAuthorized;
    std::optional<bool> accessAnswer; // none: granted unless restricted or denied
    QString inputError;               // a device-input error description
    bool supports1280x720 = true;
    QMap<QString, QString> frameFiles; // scene name -> image file ("face", "qr")
    QString scene;                    // the scene filmed; "blank" or an unknown name: a blank frame
    double frameRate = 30.0;
    QImage picture;                   // a picture set by a test, filmed instead of the scene
};

// The battery's charge over time: on battery power it falls by the idle drain plus the CPU load's
// share of the extra drain at full load; on the charger it rises by the charge current up to the
// maximum capacity. Currents in mA; the clock is the load clock.
struct SimBattery
{
    double idleDrainMa = 600;
    double loadDrainMa = 4000;
    double chargeMa = 3000;
    std::optional<qint64> atMs; // the last update
    double carryMah = 0;        // the part of a mAh not yet added or taken
};

// How the simulated Mac warms under the program's load (the profile's "thermal" section): the
// processors the program keeps busy at which it reaches its full-load values, and the time
// constants with which it approaches the level of its load, warming and cooling.
struct SimThermal
{
    double fullLoadProcessors = 4;
    double warmingMs = 8000;
    double coolingMs = 8000;
};

struct HostFacts
{
    QStringList preferredLanguages;
    QVersionNumber osVersion;
    QString osVersionString, localizedName, userShortName, userFullName, localeIdentifier,
        timeZone, timeZoneAbbreviation, appearance;
    quint64 physicalMemory = 0;
    bool ubiquityToken = false;
    QString bundlePath, bundleIdentifier, bundleShortVersion, bundleVersion, executableName;
};

struct Registration
{
    RegistryNotificationId id = 0;
    RegistryNotification type = RegistryNotification::FirstMatch;
    Matching matching;
    QPointer<QObject> context;
    Registry::Handler handler;
    std::shared_ptr<std::atomic<bool>> alive; // read on the context's thread, cleared under the lock
};

// The keyboard backlight: its level and the step of one brightness key.
struct SimKeyboardBacklight
{
    bool present = false;
    int level = 0;
    int max = 100;
    int step = 10;
};

struct MachineState
{
    QString file;
    HostFacts host;
    QHash<QString, QVariant> sysctl;

    QHash<EntryId, SimEntry> entries;
    EntryId root = kNoEntry;
    EntryId nextId = 1;
    QHash<QString, QString> superclass;

    bool smcPresent = false;
    QList<SimSmcKey> smcKeys;
    std::optional<quint8> smcFailResult;

    QList<SimHidSensor> hidSensors;
    QList<ScreenInfo> screens;
    QList<SimVolume> volumes;

    double timeRemaining = -1.0;
    std::optional<QVariantMap> adapter;
    std::optional<QVariantMap> powerDescription;
    SimBattery battery;

    std::optional<WifiInterfaceInfo> wifi;
    QList<ScannedNetwork> wifiScan;
    QString wifiScanError; // a scan that fails, with this description
    std::optional<QList<InterfaceAddress>> interfaces; // nothing: the list cannot be read
    std::optional<quint32> reachabilityFlags;          // nothing: the flags cannot be read
    QStringList resolvedHosts;                          // the names that resolve; others do not
    QStringList reachabilityHosts;                      // the host names asked, in order
    std::optional<CameraIdentity> camera;
    SimCamera cameraState;
    QHash<quint32, double> brightness; // display id -> brightness 0..1; absent: not readable
    QList<BrightnessWrite> brightnessWrites;
    // External displays plugged by the control, with the display service made for each (or none).
    QList<std::pair<ExternalDisplay, EntryId>> externalDisplays;
    // The profile's screens that are not built in, with their brightness, and the numbers of
    // those a person has disconnected.
    QList<std::pair<ScreenInfo, std::optional<double>>> profileExternalScreens;
    QSet<quint32> disconnectedDisplays;
    QHash<int, PolicyCheck> policies;
    std::optional<AuthenticationAnswer> authenticationAnswer; // none: prompts wait for an answer
    std::optional<bool> bluetoothPower;
    QStringList openedUrls; // addresses the program asked the workspace to open
    KeyboardFacts keyboard;
    SimKeyboardBacklight keyboardBacklight;
    bool touchBar = false;             // the keyboard has a Touch Bar (features.touchBar)
    int controlStripRestarts = 0;
    bool hasDisplayServices = false;   // the display-services client class exists (Apple silicon)
    QVariantMap displayServices;       // properties the profile fixes (null: the client has none)
    QSet<quint32> lmuConnections;      // open connections to the ambient-light controller
    quint32 nextConnection = 0x1203;

    QMap<QString, QVariantMap> defaults;
    QSet<QString> failures;
    double cpuLoad = 0;
    // Following the program's own load: the curve, the last reading of the program's processor
    // time and when it was taken, the level that load leads to and the level's last update.
    bool loadMeasured = true;
    SimThermal thermal;
    std::optional<double> lastCpuSeconds;
    // Each of the program's threads' time on a processor and waiting for one so far, by thread
    // id, at the last measure.
    QHash<qint64, TaskSchedTimes> lastTaskTimes;
    qint64 lastCpuAtMs = 0;
    double measuredTarget = 0;
    std::optional<qint64> levelAtMs;
    QVariant audio; // the profile's "audio" section (sim_audio.cpp reads it)
    SimSensors sensors;
};

// A field of a profile that cannot be used: "<field path>: <problem>".
struct ProfileFieldError
{
    QString message;
};
// Builds the state from a loaded profile; throws ProfileFieldError on a bad field.
MachineState buildMachine(const Profile &profile);
// A JSON-like value of the profile as a registry property value: {"data": hex} is data,
// {"date": ISO 8601} a date, other objects dictionaries. Throws ProfileFieldError.
QVariant propertyValue(const QVariant &json, const QString &field);

class Machine
{
public:
    static Machine &instance();

    // Runs `f` with the state locked; loads the active profile on first use.
    template<class F>
    auto with(F &&f)
    {
        QMutexLocker lock(&mutex);
        ensureLoaded();
        return f(state);
    }

    bool failing(const QString &failure)
    {
        return with([&](MachineState &s) { return s.failures.contains(failure); });
    }

    // Loads the active profile when it is not loaded yet; false, with a message naming the file
    // and the field (or, for a name that is no profile, the profiles there are), when it cannot.
    bool load(QString *error);

    // Control side.
    bool use(const QString &path, QString *error);
    void reset();

    QList<Registration> registrations; // guarded by mutex
    RegistryNotificationId nextRegistration = 1;
    QList<DefaultsWrite> defaultsLog; // guarded by mutex
    // Kept across profile changes; guarded by mutex.
    std::function<qint64()> loadClock;
    std::function<std::optional<HostCpuLoadInfo>()> ticksSource;
    std::function<std::optional<double>()> programCpuSource;
    QMutex mutex;

private:
    void ensureLoaded();
    bool loadLocked(QString *error);
    MachineState state;
    Profile profile;
    bool loaded = false;
};

// Helpers shared by the backends.
// Runs `f` on the machine's state, locked.
template<class F>
auto onMachine(F f)
{
    return Machine::instance().with([&](MachineState &s) { return f(s); });
}
// Runs `f` on the machine's sensors (sim_sensors_state.h), locked.
template<class F>
auto onSensors(F f)
{
    return onMachine([&](MachineState &s) { return f(s.sensors); });
}
bool matches(const MachineState &s, const SimEntry &e, const Matching &m);
bool conforms(const MachineState &s, const QString &className, const QString &wanted);
// Queues the notifications of `type` for the entries (which match or matched).
void notify(MachineState &s, RegistryNotification type, const QList<EntryId> &ids);
quint32 fourCC(const QString &text);
QString fourCCText(quint32 code);
// The fan whose current speed the key "F%dAc" is; nothing for any other key.
std::optional<int> fanOfSpeedKey(const QString &key);
// The CPU load level now (0..1). Following the program's own load, it moves toward the share of
// the profile's full load that the program's processor use (measured over at least half a second)
// makes, along the profile's warming and cooling curves; it starts at rest.
double loadLevel(MachineState &s);
// The processor time the program has used so far, in seconds (the control's source, else
// programCpuSecondsFromProc); nothing when it cannot be read. Call with the machine locked.
std::optional<double> programCpuSeconds();
// Reads the profile's "thermal" section; throws ProfileFieldError.
SimThermal thermalCurve(const QVariantMap &document);
// Brings the battery's charge up to the load clock's now (sim_battery.cpp); call with the machine
// locked, before the battery or the power sources are read.
void advanceBattery(MachineState &s);
// After the charger was attached or removed: the battery's charging state and the source's.
void updateChargingAfterPowerChange(MachineState &s);
qint64 loadClockMs(); // the lag's clock; call with the machine locked
// The host's CPU ticks (the control's source, else /proc/stat); nothing with an error text when
// they cannot be read.
std::optional<HostCpuLoadInfo> hostTicks(const MachineState &s, QString *error);
// Decodes / encodes a number by SMC type; nothing for types that hold none.
std::optional<double> decodeSmc(quint32 type, const QByteArray &bytes);
std::optional<QByteArray> encodeSmc(quint32 type, int size, double value);
// The environment variable through which tool stand-ins learn of plugged external displays; the
// machine drops it whenever it is loaded or reset.
inline constexpr const char *kPluggedDisplaysVariable = "TESSIV_SIM_PLUGGED_DISPLAYS";
// The same for the profile's displays a person has disconnected.
inline constexpr const char *kUnpluggedDisplaysVariable = "TESSIV_SIM_UNPLUGGED_DISPLAYS";

} // namespace platform::sim
