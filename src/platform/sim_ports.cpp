// The simulated Mac's ports that a person plugs things into: external displays and the SD card
// slot.
#include "platform/sim_control.h"
#include "platform/sim_machine.h"
#include "platform/sim_profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace platform::sim {
namespace {

// The display report's entry of a plugged display, as `system_profiler -json SPDisplaysDataType`
// lists it among the first graphics processor's displays.
QJsonObject reportEntry(const ExternalDisplay &display)
{
    // The vendor and product numbers are written as lowercase hex with no prefix, so 0x1a2b
    // becomes "1a2b". The pixel field uses the mode's pixel size, and the resolution field uses
    // the points size rounded, so points 1280x720 with pixels 2560x1440 give "2560 x 1440" and
    // "1280 x 720 @ 60.00Hz".
    const ScreenInfo &sc = display.screen;
    QJsonObject entry{
        {QStringLiteral("_name"), display.name},
        {QStringLiteral("_spdisplays_displayID"), QString::number(sc.displayID)},
        {QStringLiteral("_spdisplays_display-vendor-id"), QString::number(sc.vendorNumber, 16)},
        {QStringLiteral("_spdisplays_display-product-id"), QString::number(sc.modelNumber, 16)},
        {QStringLiteral("_spdisplays_pixels"),
         QStringLiteral("%1 x %2").arg(sc.modePixelSize.width()).arg(sc.modePixelSize.height())},
        {QStringLiteral("_spdisplays_resolution"), QStringLiteral("%1 x %2 @ 60.00Hz")
                                                       .arg(qRound(sc.pointsSize.width()))
                                                       .arg(qRound(sc.pointsSize.height()))},
        {QStringLiteral("spdisplays_main"), QStringLiteral("spdisplays_no")},
        {QStringLiteral("spdisplays_mirror"), QStringLiteral("spdisplays_off")},
        {QStringLiteral("spdisplays_online"), QStringLiteral("spdisplays_yes")},
    };
    // The key appears only when a connection is set, and the value is prefixed, so "hdmi" becomes
    // "spdisplays_hdmi".
    if (!display.connection.isEmpty())
        entry.insert(QStringLiteral("spdisplays_connection_type"), QStringLiteral("spdisplays_") + display.connection);
    return entry;
}

// Hands the plugged displays to tool stand-ins started from now on.
void publishPluggedDisplays(const MachineState &s)
{
    // With nothing plugged, the variable is removed rather than set to "[]", so processes started
    // after this see it as absent.
    if (s.externalDisplays.isEmpty()) {
        qunsetenv(kPluggedDisplaysVariable);
        return;
    }
    QJsonArray entries;
    // Entries follow plug order, because plugExternalDisplay appends to externalDisplays.
    for (const auto &[display, service] : s.externalDisplays)
        entries.append(reportEntry(display));
    qputenv(kPluggedDisplaysVariable, QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

// Hands the profile's disconnected displays to tool stand-ins started from now on.
void publishUnpluggedDisplays(const MachineState &s)
{
    if (s.disconnectedDisplays.isEmpty()) {
        qunsetenv(kUnpluggedDisplaysVariable);
        return;
    }
    // The set is copied and sorted so that the output does not depend on set order: {7, 3} gives
    // ["3","7"], with each id written as text.
    QList<quint32> ids(s.disconnectedDisplays.cbegin(), s.disconnectedDisplays.cend());
    std::sort(ids.begin(), ids.end());
    QJsonArray numbers;
    for (quint32 id : ids)
        numbers.append(QString::number(id));
    qputenv(kUnpluggedDisplaysVariable, QJsonDocument(numbers).toJson(QJsonDocument::Compact));
}

// The pointer points into s.profileExternalScreens, so it is valid only until that list changes.
// Callers use it inside the same onMachine call, and connectProfileDisplay copies *entry before
// returning.
const std::pair<ScreenInfo, std::optional<double>> *profileScreen(const MachineState &s, quint32 displayID)
{
    for (const auto &entry : s.profileExternalScreens)
        if (entry.first.displayID == displayID)
            return &entry;
    return nullptr;
}

// The displays' names by number in the profile's recorded display report.
QHash<quint32, QString> reportNames()
{
    // The profile file is loaded again on each call. A missing profile, a missing recorded command
    // or output that cannot be read all give an empty hash.
    QHash<quint32, QString> names;
    const std::optional<Profile> profile = loadProfile(currentProfileFile());
    const ProfileCommand *command =
        profile ? profile->findCommand({QStringLiteral("system_profiler"), QStringLiteral("-json"),
                                        QStringLiteral("SPDisplaysDataType")})
                : nullptr;
    const std::optional<QByteArray> report = command ? profile->commandOutput(*command) : std::nullopt;
    if (!report)
        return names;
    // Text that is not JSON gives an empty object, and so an empty array and no names.
    const QJsonArray gpus = QJsonDocument::fromJson(*report).object().value(QStringLiteral("SPDisplaysDataType")).toArray();
    for (const QJsonValue &gpu : gpus)
        for (const QJsonValue &display : gpu.toObject().value(QStringLiteral("spdisplays_ndrvs")).toArray()) {
            const QJsonObject entry = display.toObject();
            bool ok = false;
            // A display whose id text does not parse as an unsigned number is skipped. When an id
            // repeats, a later entry's name replaces the earlier one.
            const quint32 id = entry.value(QStringLiteral("_spdisplays_displayID")).toString().toUInt(&ok);
            if (ok)
                names.insert(id, entry.value(QStringLiteral("_name")).toString());
        }
    return names;
}

// Where a new display service goes: beside the machine's first one; none on a Mac without them.
std::optional<EntryId> displayServiceParent(const MachineState &s)
{
    // Picks the live IODisplayConnect entry with the lowest id, so the choice does not depend on
    // the iteration order of entries.
    std::optional<EntryId> found;
    for (const SimEntry &e : s.entries)
        if (!e.terminated && e.className == QLatin1String("IODisplayConnect") && (!found || e.id < *found))
            found = e.id;
    if (!found)
        return std::nullopt;
    return s.entries.value(*found).parent;
}

// The card reader entry that tells whether a card is in, and the property that tells it.
enum class ReaderKind { xhciPort, sdxcSlot, usbNub };
struct Reader
{
    // For usbNub and xhciPort this is the matched entry itself; for sdxcSlot it is the first child
    // of the SDXC entry.
    EntryId entry = kNoEntry;
    ReaderKind kind = ReaderKind::xhciPort;
};

std::optional<Reader> cardReader(const MachineState &s)
{
    // Returns the live entry with the lowest id whose class conforms to className, or kNoEntry
    // when there is none.
    const auto first = [&s](const QString &className) -> EntryId {
        EntryId found = kNoEntry;
        for (const SimEntry &e : s.entries)
            if (!e.terminated && conforms(s, e.className, className) && (found == kNoEntry || e.id < found))
                found = e.id;
        return found;
    };
    // The readers are tried in a fixed order: the XHCI port, then an SDXC controller's first
    // child, then the USB nub. An SDXC controller with no children falls through to the nub
    // search.
    if (const EntryId port = first(QStringLiteral("AppleUSB30XHCICardReaderPort")))
        return Reader{port, ReaderKind::xhciPort};
    if (const EntryId sdxc = first(QStringLiteral("AppleSDXC"))) {
        const QList<EntryId> cardSlots = s.entries.value(sdxc).children;
        if (!cardSlots.isEmpty())
            return Reader{cardSlots.first(), ReaderKind::sdxcSlot};
    }
    if (const EntryId nub = first(QStringLiteral("com_apple_driver_AppleUSBCardReaderInterfaceNub")))
        return Reader{nub, ReaderKind::usbNub};
    return std::nullopt;
}

bool setCard(bool inserted)
{
    return onMachine([&](MachineState &s) {
        const std::optional<Reader> reader = cardReader(s);
        if (!reader)
            return false;
        // operator[] is safe to use for lookup here because cardReader only returns ids it found
        // in s.entries.
        QVariantMap &props = s.entries[reader->entry].properties;
        switch (reader->kind) {
        // Each kind stores its own pair of values (port-status 1 or 2, Card Present 1 or 0, power
        // states 2 or 1), and sdCardInserted tests for the same values.
        case ReaderKind::xhciPort: props.insert(QStringLiteral("port-status"), qlonglong(inserted ? 1 : 2)); break;
        case ReaderKind::sdxcSlot: props.insert(QStringLiteral("Card Present"), qlonglong(inserted ? 1 : 0)); break;
        case ReaderKind::usbNub: {
            // The nested map is copied out, changed and stored back, because the QVariant holds
            // its own map. Keys already in IOPowerManagement are kept.
            QVariantMap power = props.value(QStringLiteral("IOPowerManagement")).toMap();
            power.insert(QStringLiteral("CurrentPowerState"), qlonglong(inserted ? 2 : 1));
            power.insert(QStringLiteral("DesiredPowerState"), qlonglong(inserted ? 2 : 1));
            props.insert(QStringLiteral("IOPowerManagement"), power);
            break;
        }
        }
        return true;
    });
}

} // namespace

ExternalDisplay hdmiMonitor(quint32 displayID)
{
    // Builds a fixed description with the given id. A backing scale of 1 with equal points and
    // pixel sizes means the report shows the same numbers in both size fields.
    ExternalDisplay display;
    display.screen.displayID = displayID;
    display.screen.backingScale = 1.0;
    display.screen.pointsSize = QSizeF(2560, 1440);
    display.screen.modePixelSize = QSize(2560, 1440);
    display.screen.physicalSizeMM = QSizeF(597, 336);
    display.screen.vendorNumber = 0x10ac;
    display.screen.modelNumber = 0xa0c4;
    display.name = QStringLiteral("DELL U2719D");
    display.connection = QStringLiteral("hdmi");
    display.hdmiSink = true;
    display.icon = 7001;
    return display;
}

void plugExternalDisplay(const ExternalDisplay &display)
{
    // Unplugging the id first means that plugging an id already in use replaces the old display
    // instead of listing it twice.
    unplugExternalDisplay(display.screen.displayID);
    ScreenInfo screen = display.screen;
    // Forced false whatever the description says, because this path only adds external displays.
    screen.isBuiltin = false;
    plugScreen(screen);
    // When the machine has no IODisplayConnect entry, no service is attached. service then stays
    // kNoEntry, and unplugExternalDisplay skips removing an entry.
    const std::optional<EntryId> parent = onMachine([](MachineState &s) { return displayServiceParent(s); });
    EntryId service = kNoEntry;
    if (parent) {
        const QVariantMap info{
            {QStringLiteral("DisplayVendorID"), qlonglong(screen.vendorNumber)},
            {QStringLiteral("DisplayProductID"), qlonglong(screen.modelNumber)},
            {QStringLiteral("DisplayProductName"), QVariantMap{{QStringLiteral("en_US"), display.name}}},
            {QStringLiteral("DisplaySerialNumber"), qlonglong(0)},
            {QStringLiteral("display-icon"), qlonglong(display.icon)},
            {QStringLiteral("IODisplayIsHDMISink"), qlonglong(display.hdmiSink ? 1 : 0)},
        };
        service = attachEntry(*parent, QStringLiteral("IODisplayConnect"), QStringLiteral("display0"), info);
    }
    // The display is recorded and the variable is published in the same call, so the published
    // list always matches externalDisplays.
    onMachine([&](MachineState &s) {
        s.externalDisplays.append({display, service});
        publishPluggedDisplays(s);
    });
}

bool unplugExternalDisplay(quint32 displayID)
{
    // Only the first match is removed. Because plugExternalDisplay unplugs the id first, an id
    // appears at most once.
    const std::optional<EntryId> service = onMachine([&](MachineState &s) -> std::optional<EntryId> {
        for (qsizetype i = 0; i < s.externalDisplays.size(); ++i) {
            if (s.externalDisplays.at(i).first.screen.displayID != displayID)
                continue;
            const EntryId entry = s.externalDisplays.at(i).second;
            s.externalDisplays.removeAt(i);
            publishPluggedDisplays(s);
            return entry;
        }
        return std::nullopt;
    });
    // For an id that is not plugged, nothing else happens: the screen is not unplugged and false
    // is returned.
    if (!service)
        return false;
    unplugScreen(displayID);
    if (*service != kNoEntry)
        removeEntry(*service);
    return true;
}

QList<quint32> pluggedExternalDisplays()
{
    return onMachine([](MachineState &s) {
        QList<quint32> ids;
        for (const auto &[display, service] : s.externalDisplays)
            ids.append(display.screen.displayID);
        return ids;
    });
}

QList<ProfileDisplay> profileExternalDisplays()
{
    const QList<std::pair<ScreenInfo, std::optional<double>>> screens =
        onMachine([](MachineState &s) { return s.profileExternalScreens; });
    // The report is read only when the profile has external screens, which avoids loading the
    // profile file for nothing.
    const QHash<quint32, QString> names = screens.isEmpty() ? QHash<quint32, QString>() : reportNames();
    QList<ProfileDisplay> displays;
    for (const auto &[screen, brightness] : screens) {
        const QString name = names.value(screen.displayID);
        // Ids with no name in the report, or with an empty one, get a generated name, such as
        // "Display 5" for id 5.
        displays.append({screen, name.isEmpty() ? QStringLiteral("Display %1").arg(screen.displayID) : name});
    }
    return displays;
}

bool disconnectProfileDisplay(quint32 displayID)
{
    const bool changed = onMachine([&](MachineState &s) {
        // Unknown ids and displays already disconnected give false, so a repeated call does not
        // unplug the screen a second time.
        if (!profileScreen(s, displayID) || s.disconnectedDisplays.contains(displayID))
            return false;
        s.disconnectedDisplays.insert(displayID);
        publishUnpluggedDisplays(s);
        return true;
    });
    if (changed)
        unplugScreen(displayID);
    return changed;
}

bool connectProfileDisplay(quint32 displayID)
{
    const auto screen = onMachine([&](MachineState &s) -> std::optional<std::pair<ScreenInfo, std::optional<double>>> {
        const auto *entry = profileScreen(s, displayID);
        // remove returns false when the id was not disconnected, so connecting a display that is
        // already connected changes nothing.
        if (!entry || !s.disconnectedDisplays.remove(displayID))
            return std::nullopt;
        publishUnpluggedDisplays(s);
        return *entry;
    });
    if (screen)
        plugScreen(screen->first, screen->second);
    return screen.has_value();
}

bool profileDisplayConnected(quint32 displayID)
{
    return onMachine([&](MachineState &s) {
        return profileScreen(s, displayID) && !s.disconnectedDisplays.contains(displayID);
    });
}

bool hasSdCardReader()
{
    return onMachine([](MachineState &s) { return cardReader(s).has_value(); });
}

// Both return false when the machine has no card reader.
bool insertSdCard() { return setCard(true); }
bool removeSdCard() { return setCard(false); }

bool sdCardInserted()
{
    return onMachine([](MachineState &s) {
        const std::optional<Reader> reader = cardReader(s);
        if (!reader)
            return false;
        const QVariantMap props = s.entries.value(reader->entry).properties;
        switch (reader->kind) {
        case ReaderKind::xhciPort:
            // A missing port-status reads as no card; any value other than 2 reads as a card
            // present.
            return props.contains(QStringLiteral("port-status"))
                   && props.value(QStringLiteral("port-status")).toLongLong() != 2;
        case ReaderKind::sdxcSlot: return props.value(QStringLiteral("Card Present")).toLongLong() == 1;
        case ReaderKind::usbNub:
            return props.value(QStringLiteral("IOPowerManagement")).toMap().value(QStringLiteral("CurrentPowerState")).toLongLong() == 2;
        }
        // Reached only for a kind outside the three listed cases.
        return false;
    });
}

} // namespace platform::sim
