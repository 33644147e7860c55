#pragma once
// The attached screens (NSScreen and the CoreGraphics display queries).
#include <QList>
#include <QSize>
#include <QSizeF>
#include <optional>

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

} // namespace platform
