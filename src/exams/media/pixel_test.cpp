/*
 * Keeps the pixel test's stage logic and the main display's brightness control apart from any
 * widget. PixelTestStages holds the current stage, the verdict once it has failed, and the circles
 * of the current stage. primaryClick toggles circles and secondaryClick closes a stage.
 * DisplayBrightness finds the main display's service through mainDisplayService, saves the
 * brightness it reads, then writes the new value.
 */
#include "exams/media/pixel_test.h"

#include "platform/registry.h"
#include "platform/screens.h"

#include <cmath>
#include <cstdio>

bool PixelTestStages::primaryClick(QPointF at)
{
    bool removed = false;
    // Walking backwards keeps the remaining indices valid while circles are removed.
    for (qsizetype i = m_circles.size() - 1; i >= 0; --i) {
        const QPointF o = m_circles[i];
        // Origins sit 10 points up and left of the click, so adding 10 measures from the centre. A
        // circle made at (50, 50) has origin (40, 40); a click at (52, 45) gives dx -2, dy 5 and a
        // squared distance of 29, which is under 100, so the circle is removed.
        const double dx = o.x() - at.x() + 10;
        const double dy = o.y() - at.y() + 10;
        if (dx * dx + dy * dy < 100) {
            m_circles.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        return false;
    m_circles.append(QPointF(std::round(at.x()) - 10, std::round(at.y()) - 10));
    return true;
}

PixelTestStages::StageEnd PixelTestStages::secondaryClick(bool inFullScreen)
{
    if (!inFullScreen)
        return {Next::enterFullScreen, QString()};
    // The first call in full screen closes the white stage; every later call closes the black
    // stage and reports finished again.
    const bool white = m_process == 0;
    m_process = 1;
    QString line;
    if (!m_circles.isEmpty()) {
        line = QStringLiteral("%1 pixel circled: %2").arg(white ? QLatin1String("black") : QLatin1String("white"))
                   .arg(m_circles.size());
        // m_passed is never set back to true, so circles in either stage fail the whole test.
        m_passed = false;
    } else {
        line = white ? QStringLiteral("No black pixel circled") : QStringLiteral("No white pixel circled");
    }
    m_circles.clear();
    return {white ? Next::blackStage : Next::finished, line};
}

std::optional<platform::EntryId> mainDisplayService()
{
    const auto main = platform::screens().mainScreen();
    if (!main)
        return std::nullopt;
    QList<platform::EntryId> services;
    if (platform::registry().matchingServices(platform::Matching::ofClass(QStringLiteral("IODisplayConnect")),
                                              services)
        != platform::kIoReturnSuccess)
        return std::nullopt;
    for (platform::EntryId service : services) {
        const auto info = platform::displayServices().displayInfoDictionary(service, platform::kIODisplayOnlyPreferredName);
        if (!info)
            continue;
        bool vendorOk = false, productOk = false;
        const quint32 vendor = info->value(QStringLiteral("DisplayVendorID")).toUInt(&vendorOk);
        const quint32 product = info->value(QStringLiteral("DisplayProductID")).toUInt(&productOk);
        // The first service whose vendor and product IDs both parse and match the main screen is
        // taken.
        if (vendorOk && productOk && vendor == main->vendorNumber && product == main->modelNumber)
            return service;
    }
    return std::nullopt;
}

void DisplayBrightness::setBrightness(float value)
{
    const auto main = platform::screens().mainScreen();
    const quint32 display = main ? main->displayID : 0;
    const auto service = mainDisplayService();
    float read = 0;
    const platform::IoReturn got = service ? platform::displayServices().getFloatParameter(*service, QStringLiteral("brightness"), read)
                                           : platform::kIoReturnNotFound;
    // A failed read keeps any brightness saved earlier, and the write is still attempted.
    if (got == platform::kIoReturnSuccess)
        m_saved = read;
    else
        std::fprintf(stderr, "failed to get brightness of display 0x%x (error %d)\n", display, int(got));
    const platform::IoReturn set = service ? platform::displayServices().setFloatParameter(*service, QStringLiteral("brightness"), value)
                                           : platform::kIoReturnNotFound;
    if (set != platform::kIoReturnSuccess)
        std::fprintf(stderr, "Failed to set brightness of display 0x%x (error %d)\n", display, int(set));
}

void DisplayBrightness::restore()
{
    if (m_saved)
        setBrightness(*m_saved);
}
