#pragma once
// Control interface of the simulated Mac: tests and the run script drive the machine through it.
// Program code never includes this file.
#include "platform/registry.h"
#include "platform/screens.h"
#include "platform/sim_profile.h"
#include "platform/wifi.h"
#include "platform/location.h"
#include "platform/network.h"
#include "platform/camera.h"
#include "platform/biometrics.h"
#include "platform/event_monitor.h"
#include "platform/host_statistics.h"
#include "platform/hid_manager.h"
#include "platform/key_codes.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace platform::sim {

// Makes the profile at `path` the machine (and TESSIV_MACHINE, so that tool stand-ins started
// from now on answer for it). A malformed profile leaves the machine as it was and gives false
// with the message.
bool useProfile(const QString &path, QString *error = nullptr);
// Back to the active profile as loaded: every change, injected failure and write log dropped.
void reset();
QString currentProfileFile();

// Failures of single look-ups, named as in the profile's failures.lookups (see
// resources/machines/README.md): "registry.match:AppleCLCD2", "registry.masterPort",
// "registry.properties:<entry>", "smc.open", "smc.call", "smc.result:<code>", "smc.socket.silent",
// "smart:<entry>", "hid.services", "diskDescription:<volume path>", "sysctl:<name>".
void injectFailure(const QString &failure);
void clearFailure(const QString &failure);
void clearFailures();

// Host.
void setPreferredLanguages(const QStringList &languages);
void setOsVersion(int major, int minor, int patch);
void setDarkAppearance(bool dark);

// Sysctl: a text or integer value; an invalid QVariant removes the name.
void setSysctl(const QString &name, const QVariant &value);

// Registry. Entries are named by the profile's id ("usb-kbd", "battery") or by their EntryId.
EntryId entryById(const QString &profileId);
// Attaches a new entry under `parent` (FirstMatch notifications follow, queued).
EntryId attachEntry(EntryId parent, const QString &className, const QString &name,
                    const QVariantMap &properties, const QString &profileId = {});
// A USB device plugged into port `portNum` of the first USB host controller (or `controller`),
// or of a hub already attached (`hub`, a device entry). Its "locationID" is its parent's with the
// port number in the next free four-bit tier below the bus byte (controller 0x14000000, port 2:
// 0x14200000; port 3 of a hub there: 0x14230000), as USB location ids are.
struct UsbDevice
{
    QString name;
    quint32 vendorId = 0;
    quint32 productId = 0;
    int portNum = 1;
    bool builtIn = false;
    EntryId controller = kNoEntry;
    EntryId hub = kNoEntry;
};
EntryId attachUsbDevice(const UsbDevice &device);
// The lowest port number (1..15) of the controller (or the first one) with no device attached
// directly at it; 0 when all are taken or there is no controller.
int freeUsbPort(EntryId controller = kNoEntry);
// Removes an entry and its descendants (Terminated notifications follow, queued).
bool removeEntry(EntryId entry);
void setRegistryProperty(EntryId entry, const QString &key, const QVariant &value);
void removeRegistryProperty(EntryId entry, const QString &key);

// SMC. The CPU load level (0..1) drives every key with a load value (temperatures, fan speeds)
// and the HID temperature sensors. By default it follows the load the program itself puts on the
// machine: the processor time of this process and of the processes it started (its CPU-load
// processes among them), as a share of the profile's full load ("thermal"), approached along the
// profile's warming and cooling curves; it starts at rest, and other programs of the host do not
// move it. The environment setting TESSIV_SIM_CPU_LOAD (a number 0..1) or setCpuLoad fixes it
// instead, and then it changes at once.
void setCpuLoad(double level);
double cpuLoad();
// Back to following the program's load (along the curve) from the level it has now.
void followMeasuredLoad();
// The clock of the curve, in milliseconds (default: a steady clock); tests give their virtual one.
// An empty function restores the default.
void setLoadClock(std::function<qint64()> nowMs);
// The processor time the program has used so far, in seconds, that the level follows: by default
// programCpuSecondsFromProc; a function replaces it (nothing = it cannot be read; tests in virtual
// time count virtual seconds of their load processes), an empty function restores it. Kept across
// useProfile and reset.
void setProgramCpuTimeSource(std::function<std::optional<double>()> source);
// From /proc: this process's user and system time with that of its children, running or ended
// and waited for; nothing when it cannot be read.
std::optional<double> programCpuSecondsFromProc();
// A thread's time on a processor and time waiting on a run queue, in nanoseconds.
struct TaskSchedTimes
{
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

// From /proc: how long each thread of this process and of its running children has run and waited
// for a processor so far, by thread id. The level counts the wait of a thread that wanted a
// processor all along as busy time, so a load process the host's scheduler starves still warms
// the simulated Mac as it would a real one.
QHash<qint64, TaskSchedTimes> programTaskTimes();
// The CPU ticks that host statistics answer (the processor use the program shows): by default the
// host's own (/proc/stat); a function replaces them (nothing = the read fails), an empty function
// restores them. Kept across useProfile and reset. Failure name "host.cpuLoad" makes the read fail.
void setCpuTicksSource(std::function<std::optional<HostCpuLoadInfo>()> source);
// The host's own ticks from a /proc/stat text; nothing when it has no "cpu " line.
std::optional<HostCpuLoadInfo> cpuTicksFromProcStat(const QByteArray &text);
// Sets a key to a number, encoded by the key's type (sp78, fpe2, flt, ui8/16/32, si8/16, flag);
// the key no longer follows the load. False when the key is unknown or its type holds no number.
bool setSmcValue(const QString &key, double value);
// Adds or replaces a key with a type ("sp78", "ui8 ") and raw bytes (at most 32).
void setSmcKey(const QString &key, const QString &type, const QByteArray &bytes);
void removeSmcKey(const QString &key);

// HID temperature sensors: a fixed reading (it no longer follows the load); adds the sensor
// when the product is new.
void setHidTemperature(const QString &product, double celsius);

// SMART data page of a storage device entry (512 bytes, or fewer: the rest is zero).
void setSmartData(EntryId device, const QByteArray &page);

// Power sources. The charger: attached with its details (the time remaining is then -2.0 and the
// battery charges until full), or removed (nothing). The battery's charge follows the load clock
// (setLoadClock): on battery power it falls by the idle drain plus the CPU load's share of the
// drain at full load, on the charger it rises by the charge current; currents in mA (the profile's
// powerSource "idleDrain", "loadDrain", "charge"; 600, 4000 and 3000 unless it names them).
void setExternalPower(const std::optional<QVariantMap> &adapterDetails);
void setBatteryCurrents(double idleDrainMa, double loadDrainMa, double chargeMa);
void setTimeRemaining(double seconds);

// Screens, Wi-Fi, camera, biometrics, Bluetooth.
void setScreens(const QList<ScreenInfo> &screens);
void setWifi(const std::optional<WifiInterfaceInfo> &wifi);
void setDefaultCamera(const std::optional<CameraIdentity> &camera);
void setPolicyCheck(AuthPolicy policy, const PolicyCheck &check);
void setBluetoothPowerState(const std::optional<bool> &on);

// Local authentication. An evaluation's prompt waits for an answer: the person's at the control
// panel, a test's through answerAuthentication (0 a recognised finger, or an error code such as
// -1 unrecognised fingers, -2 cancel, -3 the password instead, -4 a system cancel), which
// answers the oldest prompt and returns once its reply has run (false: no prompt was up). With
// an automatic answer (the profile's biometrics.evaluation) the machine answers every prompt by
// itself after the delay.
struct AuthenticationAnswer
{
    int errorCode = 0;
    int delayMs = 0;
};
void setAuthenticationAnswer(const std::optional<AuthenticationAnswer> &answer);
bool answerAuthentication(int errorCode);
// The reason texts of the prompts that are up, oldest first.
QStringList pendingAuthentications();
// An interface-address entry from an address text ("192.168.1.2", "fe80::1").
InterfaceAddress interfaceAddress(const QString &name, const QString &address, bool up = true);
// The reachability flags every host name that resolves gets (nothing: the flags of no name can be
// read; the failure "reachability.create": no reference is made), the names that resolve (the
// profile's network.resolves; any other name is not reachable, flags 0), and the host names asked
// so far.
void setReachabilityFlags(const std::optional<quint32> &flags);
void setResolvedHosts(const QStringList &names);
QStringList reachabilityQueries();
// Location services are controlled through sim_sensors_control.h.

// Displays. A second screen plugged in joins the list (not as the main screen); unplugging removes
// the screen with that id. Brightness (0..1) belongs to a screen and is reached through the
// display service ("IODisplayConnect") whose vendor and product numbers are the screen's; a screen
// without a brightness cannot be read or set. The failures "display.brightness.get" and
// "display.brightness.set" make reading or setting fail.
void plugScreen(const ScreenInfo &screen, std::optional<double> brightness = std::nullopt);
void unplugScreen(quint32 displayID);
void setScreenBrightness(quint32 displayID, std::optional<double> brightness);
// An external display plugged into a port of the Mac: its screen joins the screen list, the
// display report of `system_profiler -json SPDisplaysDataType` lists it with its connection type
// (tool stand-ins started afterwards see it through the environment variable
// TESSIV_SIM_PLUGGED_DISPLAYS), and on a Mac whose displays have "IODisplayConnect" services it
// gets one with its information dictionary and "IODisplayIsHDMISink".
struct ExternalDisplay
{
    ScreenInfo screen;  // isMain and isBuiltin are ignored: an external display is neither
    QString name;       // the report's "_name", the service's "DisplayProductName"
    QString connection; // the report's connection type without its prefix: "hdmi", "displayport"
    bool hdmiSink = false;
    int icon = 0;       // "display-icon"
};
// A 27-inch monitor on the HDMI port (the control panel's), with the given display number.
ExternalDisplay hdmiMonitor(quint32 displayID = 0x4a1b2c3d);
void plugExternalDisplay(const ExternalDisplay &display);
// False when no external display with that number is plugged.
bool unplugExternalDisplay(quint32 displayID);
QList<quint32> pluggedExternalDisplays();
// The external displays the machine's profile attaches (its screens that are not built in: the
// monitor of a desktop, a Sidecar or AirPlay display), connected now or not, each with its name
// in the profile's display report. A person disconnects one and connects it again: disconnected,
// its screen leaves the screen list and its entry the display report (tool stand-ins started
// afterwards learn of it through the environment variable TESSIV_SIM_UNPLUGGED_DISPLAYS);
// connected again, both come back. False when the profile has no such display or it already is
// as asked.
struct ProfileDisplay
{
    ScreenInfo screen;
    QString name; // "Display <number>" when the report does not list it
};
QList<ProfileDisplay> profileExternalDisplays();
bool disconnectProfileDisplay(quint32 displayID);
bool connectProfileDisplay(quint32 displayID);
bool profileDisplayConnected(quint32 displayID);

// The SD card slot: the card reader the machine has ("AppleUSB30XHCICardReaderPort" with its
// "port-status", the slot below "AppleSDXC" with "Card Present", or the USB card reader's
// interface nub with its power states). Inserting or removing a card changes those properties;
// both are false on a machine without a reader. Failing queries are the failures
// "registry.match:<class>".
bool hasSdCardReader();
bool insertSdCard();
bool removeSdCard();
bool sdCardInserted();

std::optional<double> screenBrightness(quint32 displayID);
struct BrightnessWrite
{
    quint32 displayID = 0;
    double value = 0;
};
// Every brightness set successfully, in order.
QList<BrightnessWrite> brightnessWriteLog();

// Camera. Authorisation is a CameraAuthorization value (or any other integer); the access answer
// is what a request for access answers (none: granted unless restricted or denied; a granted
// request makes a not-determined status authorised). The failure "camera.deviceInput" makes a
// device input neither made nor failed with an error.
void setCameraAuthorization(int status);
void setCameraAccessAnswer(std::optional<bool> granted);
void setCameraInputError(const QString &description);
void setCameraSupports1280x720(bool supported);
// What the camera films: a scene named in the profile's camera frames ("face", "qr"), "blank", or
// a picture of the test's own (a null picture goes back to the scene).
void setCameraScene(const QString &scene);
void setCameraPicture(const QImage &picture);
// Frames come by themselves at the profile's frame rate while a stream runs, or, paced by hand,
// one frame to every running stream at each deliverCameraFrame().
void setCameraFramesPacedByHand(bool byHand);
void deliverCameraFrame();
// Blocks until every running stream has handled the frames it was given.
void waitForCameraFrames();
int runningCameraStreams();
// Frames dropped by running streams because their handler was still busy.
int droppedCameraFrames();

// User defaults: every write, in order.
struct DefaultsWrite
{
    QString domain;
    QString key;    // empty for a whole-domain write or removal
    QVariant value; // invalid for a removal
};
QList<DefaultsWrite> defaultsWriteLog();

// Addresses the program asked the workspace to open, in order (nothing is opened).
QStringList openedUrls();

// Input events. Each is handed at once, on the calling (main) thread, to the local event
// monitors whose mask holds its kind, as a real event would be. deliverEvent returns what the
// monitors let through (nothing when one swallowed it).
std::optional<Event> deliverEvent(const Event &event);
void injectEvent(const Event &event);
void injectKeyDown(int keyCode, const QString &characters = {}, quint64 modifierFlags = 0);
void injectFlagsChanged(int keyCode, quint64 modifierFlags);
void injectMouse(EventType type, const QPointF &locationInWindow = {});
void injectScroll(double deltaX, double deltaY = 0.0, ScrollPhase phase = ScrollPhase::changed);
// A pressure reading of the Force Touch trackpad (0.0 .. 1.0) at a click stage.
void injectPressure(float pressure, int stage = 1);
// With real input, a held press of the primary mouse button on a window's surface (not on a
// control) stands for pressing the Force Touch trackpad: a reading every 50 ms while held, rising
// linearly from 0 at the press to 1 after kPressureRampMs, and 0 when the button is let go.
inline constexpr double kPressureRampMs = 2000.0;
float pressureAfterHolding(qint64 heldMs);
// Tests pace the readings of a held press themselves: each advanceHeldPress adds `ms` to the time
// held and sends one reading.
void setHeldPressPacedByHand(bool byHand);
void advanceHeldPress(qint64 ms);
bool pressHeld();
// How many monitors are installed for any kind in `mask`.
int monitorCount(EventMask mask);

// The simulated trackpad. Fingers land, move and lift; every change sends one gesture event (or
// `type`, such as a swipe, for a landing) holding every finger on the pad with its phase: the
// changed ones began, moved or ended, the others stationary. Positions are normalized from the
// lower-left corner and kept within 0..1.
QList<quint64> trackpadTouchDown(const QList<QPointF> &positions, EventType type = EventType::gesture);
quint64 trackpadFingerDown(const QPointF &position, EventType type = EventType::gesture);
void trackpadFingerMove(quint64 identity, const QPointF &position);
void trackpadFingerUp(quint64 identity);
void trackpadLiftAll();
QList<Touch> trackpadTouches();
// `fingers` land in one event across the middle of the pad, then all lift.
void trackpadTap(int fingers);
// Two fingers land, scroll `deltaX` in two steps and lift.
void trackpadSwipe(double deltaX);

// One finger drawn over a picture of the trackpad with the mouse: the control panel's trackpad,
// and with real input the trackpad test's own picture of the pad (the widget named
// kTrackpadPictureName). The press lands the finger, moves move it, the release lifts it. A point
// of a picture `size` large (from its top-left corner) is the pad's position at the centre of that
// pixel, so a sweep reaches every part of the pad and a drag past the picture's edge stays on
// the edge.
inline constexpr const char *kTrackpadPictureName = "trackingView";
QPointF trackpadPositionAt(const QPointF &pointInPicture, const QSizeF &pictureSize);
class TrackpadDrag
{
public:
    void press(const QPointF &pointInPicture, const QSizeF &pictureSize);
    void move(const QPointF &pointInPicture, const QSizeF &pictureSize);
    void release();
    bool pressed() const { return m_finger.has_value(); }

private:
    std::optional<quint64> m_finger;
};

// Whether the real key, mouse, wheel and touch events that Qt delivers to the program's windows
// reach the monitors too (the setting TESSIV_INPUT=real). An empty value goes back to the setting.
void setRealInput(std::optional<bool> on);
bool realInput();

// The keyboard backlight: its level (0..max), and one press of a brightness key (with real input,
// XF86KbdBrightnessUp/Down do the same), which moves it by the profile's step; false when the
// machine has no backlight. The keyboard event drivers' numeric "KeyboardBacklightBrightness"
// follows the level; the display-services client answers it as a fraction of max unless a
// property is fixed (an invalid value removes the fixed one; the profile's null fixes "none").
// Failures "lmu.open" (opening the ambient-light controller's client fails), "lmu.busy" and
// "lmu.read" (every read fails: busy, or a general error).
void setKeyboardBacklightLevel(int level);
int keyboardBacklightLevel();
// The level as a share of full brightness, in whole per cent.
int keyboardBacklightPercent();
bool pressKeyboardBrightnessKey(bool up);
void setDisplayServicesProperty(const QString &key, const QVariant &value);

// The Touch Bar strip (on a machine whose profile has features.touchBar): the strip window while
// it shows (docked under the window whose touch bar is set; null when hidden), the identifiers of
// the items the front window's touch bar made (also on a machine without a strip), a slider moved
// to `value` by the person (its action runs; false when no item has that identifier), and how
// often the control strip was restarted.
QWidget *touchBarStrip();
QStringList touchBarItems();
bool touchBarSlide(const QString &identifier, double value);
int controlStripRestarts();

// The built-in keyboard (kind, power key, whether fn and HID values reach the program).
void setKeyboard(const KeyboardFacts &facts);
// Hands a HID input value to every open, scheduled HID manager that matches the keyboard, at once
// on the calling (main) thread; returns how many received it (none where the machine delivers no
// values).
int deliverHidValue(const HidValue &value);
// A key of the keyboard usage page pressed and released: two values, 1 then 0.
void pressHidKey(int usage);

} // namespace platform::sim
