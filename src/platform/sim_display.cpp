// The simulated Mac's display services: the "IODisplayConnect" entries' information dictionaries
// and brightness, screens plugged in and out, and the record of brightness set.
#include "platform/screens.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;
using sim::onMachine;

// Returns the entry only if it exists, is not terminated and conforms to IODisplayConnect. The
// pointer points into s.entries, so callers use it only within the same onMachine call.
const sim::SimEntry *displayService(const MachineState &s, EntryId service)
{
    const auto it = s.entries.constFind(service);
    if (it == s.entries.cend() || it->terminated || !sim::conforms(s, it->className, QStringLiteral("IODisplayConnect")))
        return nullptr;
    return &*it;
}

// The screen a display service drives: the one with its vendor and product numbers.
std::optional<quint32> screenOf(const MachineState &s, const sim::SimEntry &e)
{
    // Both ids must convert to unsigned numbers. Then the first screen that matches both is taken.
    bool vendorOk = false, productOk = false;
    const quint32 vendor = e.properties.value(QStringLiteral("DisplayVendorID")).toUInt(&vendorOk);
    const quint32 product = e.properties.value(QStringLiteral("DisplayProductID")).toUInt(&productOk);
    if (!vendorOk || !productOk)
        return std::nullopt;
    for (const ScreenInfo &sc : s.screens)
        if (sc.vendorNumber == vendor && sc.modelNumber == product)
            return sc.displayID;
    return std::nullopt;
}

class SimDisplayServices final : public DisplayServices
{
public:
    std::optional<QVariantMap> displayInfoDictionary(EntryId service, quint32 options) const override
    {
        return onMachine([&](MachineState &s) -> std::optional<QVariantMap> {
            const sim::SimEntry *e = displayService(s, service);
            if (!e)
                return std::nullopt;
            // Works on a copy of the entry's properties, so removing and replacing keys leaves the
            // entry itself unchanged.
            QVariantMap info = e->properties;
            info.remove(QStringLiteral("IODisplayAttributes"));
            const QVariantMap names = info.value(QStringLiteral("DisplayProductName")).toMap();
            // With kIODisplayOnlyPreferredName and more than one name, only en_US is kept, or else
            // the lowest key in the map's sorted order. For example, {de_DE, fr_FR} keeps de_DE. A
            // single name is left as it is.
            if ((options & kIODisplayOnlyPreferredName) && names.size() > 1) {
                const QString preferred = names.contains(QStringLiteral("en_US")) ? QStringLiteral("en_US")
                                                                                   : names.firstKey();
                info.insert(QStringLiteral("DisplayProductName"),
                            QVariantMap{{preferred, names.value(preferred)}});
            }
            return info;
        });
    }
    IoReturn getFloatParameter(EntryId service, const QString &key, float &value) const override
    {
        return onMachine([&](MachineState &s) {
            quint32 screen = 0;
            // The injected failure applies only after the lookup succeeds, so a bad service still
            // reports kIoReturnBadArgument.
            IoReturn r = brightnessOf(s, service, key, screen);
            if (r == kIoReturnSuccess && s.failures.contains(QStringLiteral("display.brightness.get")))
                r = kIoReturnNotReadable;
            if (r == kIoReturnSuccess)
                value = float(s.brightness.value(screen));
            return r;
        });
    }
    IoReturn setFloatParameter(EntryId service, const QString &key, float value) override
    {
        return onMachine([&](MachineState &s) {
            quint32 screen = 0;
            IoReturn r = brightnessOf(s, service, key, screen);
            if (r == kIoReturnSuccess && s.failures.contains(QStringLiteral("display.brightness.set")))
                r = kIoReturnNotPrivileged;
            if (r == kIoReturnSuccess) {
                // Clamped before it is stored and logged: a requested 1.4 is recorded as 1.0.
                const double level = qBound(0.0, double(value), 1.0);
                s.brightness.insert(screen, level);
                s.brightnessWrites.append({screen, level});
            }
            return r;
        });
    }

private:
    // The screen whose brightness a display service's parameter is.
    static IoReturn brightnessOf(const MachineState &s, EntryId service, const QString &key, quint32 &screen)
    {
        // A service that is not a display gives kIoReturnBadArgument. Any key other than
        // "brightness", no matching screen, or a screen with no brightness entry gives
        // kIoReturnUnsupported.
        const sim::SimEntry *e = displayService(s, service);
        if (!e)
            return kIoReturnBadArgument;
        const auto driven = screenOf(s, *e);
        if (key != QLatin1String("brightness") || !driven || !s.brightness.contains(*driven))
            return kIoReturnUnsupported;
        screen = *driven;
        return kIoReturnSuccess;
    }
};

} // namespace

DisplayServices &displayServices()
{
    static SimDisplayServices instance;
    return instance;
}

namespace sim {

void plugScreen(const ScreenInfo &screen, std::optional<double> brightness)
{
    onMachine([&](MachineState &s) {
        // The passed isMain is ignored: a screen becomes main only when it is the first one
        // plugged in. Without a brightness value, the brightness parameter is unsupported for that
        // screen.
        ScreenInfo plugged = screen;
        plugged.isMain = s.screens.isEmpty();
        s.screens.append(plugged);
        if (brightness)
            s.brightness.insert(screen.displayID, *brightness);
    });
}

void unplugScreen(quint32 displayID)
{
    onMachine([&](MachineState &s) {
        // Whether the screen was main is checked before removal, so that main can pass to the
        // first remaining screen afterwards.
        const bool wasMain = std::any_of(s.screens.cbegin(), s.screens.cend(), [&](const ScreenInfo &sc) {
            return sc.displayID == displayID && sc.isMain;
        });
        s.screens.removeIf([&](const ScreenInfo &sc) { return sc.displayID == displayID; });
        s.brightness.remove(displayID);
        if (wasMain && !s.screens.isEmpty())
            s.screens.first().isMain = true;
    });
}

void setScreenBrightness(quint32 displayID, std::optional<double> brightness)
{
    // Clearing the value makes the brightness parameter unsupported for that screen. This call
    // does not add to brightnessWrites.
    onMachine([&](MachineState &s) {
        if (brightness)
            s.brightness.insert(displayID, *brightness);
        else
            s.brightness.remove(displayID);
    });
}

std::optional<double> screenBrightness(quint32 displayID)
{
    return onMachine([&](MachineState &s) -> std::optional<double> {
        // The contains check separates an absent level from a stored 0.0.
        if (!s.brightness.contains(displayID))
            return std::nullopt;
        return s.brightness.value(displayID);
    });
}

QList<BrightnessWrite> brightnessWriteLog()
{
    // Returns a copy, so it holds only the writes made by setFloatParameter up to this call.
    return onMachine([](MachineState &s) { return s.brightnessWrites; });
}

} // namespace sim
} // namespace platform
