#pragma once
// The attached screens (NSScreen and the CoreGraphics display queries).
#include "platform/io_return.h"
#include "platform/registry.h"

#include <QList>
#include <QRect>
#include <QVariantMap>
#include <QSize>
#include <QSizeF>
#include <optional>

class QScreen;

namespace platform {

struct ScreenInfo
{
    quint32 displayID = 0; // "NSScreenNumber" / CGDirectDisplayID
    bool isMain = false;
    bool isBuiltin = false;
    double backingScale = 1.0;
    QSizeF pointsSize;      // the screen's frame size in points ("NSDeviceSize")
    QSize modePixelSize;    // pixel size of the current display mode
    QSizeF physicalSizeMM;  // CGDisplayScreenSize; 0 x 0 when unknown
    quint32 vendorNumber = 0; // CGDisplayVendorNumber
    quint32 modelNumber = 0;  // CGDisplayModelNumber
};

class Screens
{
public:
    virtual ~Screens() = default;
    virtual QList<ScreenInfo> screens() const = 0; // the main screen first
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
};

Screens &screens();

// The visible frame of one of the host's screens (a screen's visibleFrame), in the coordinates
// of the program's windows: the part of the screen the program's windows may take, without the
// menu bar and the Dock. On the simulated Mac, the screen's available area less the room the
// stand-in's own windows keep on the primary screen: the control panel's column at the right
// while the panel is open or asked for (TESSIV_CONTROL_PANEL=1), and the Touch Bar strip's row at
// the bottom on a machine with a Touch Bar. Empty without a screen.
QRect screenVisibleFrame(const QScreen *screen);

// IOKit display services (the "IODisplayConnect" entries of the registry): their display
// information dictionary and their float parameters ("brightness", 0..1).
inline constexpr quint32 kIODisplayOnlyPreferredName = 0x200;

class DisplayServices
{
public:
    virtual ~DisplayServices() = default;
    // IODisplayCreateInfoDictionary: "DisplayVendorID", "DisplayProductID", "DisplayProductName"
    // ({locale: name}; only the preferred one with kIODisplayOnlyPreferredName) ...; nothing when
    // the entry is no display service.
    virtual std::optional<QVariantMap> displayInfoDictionary(EntryId service, quint32 options) const = 0;
    virtual IoReturn getFloatParameter(EntryId service, const QString &key, float &value) const = 0;
    virtual IoReturn setFloatParameter(EntryId service, const QString &key, float value) = 0;
};

DisplayServices &displayServices();

} // namespace platform
