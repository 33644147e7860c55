/*
 * Builds the display list that collectDisplayList returns. It copies the report's display entries,
 * walks the built-in panel controllers, then makes one pass over the platform's screens. On Apple
 * silicon each screen is matched to report entries by display ID, and its records are built from
 * the report's fields. On other machines the screen's resolution and density are first written
 * into the list's temp fields, then getDisplayName finds the registry display connection with the
 * same vendor and product numbers and copies those values into a record. The temp fields are
 * rewritten for each such screen, so afterwards they hold the last one handled.
 */
#include "probes/graphics_display_list.h"

#include "probes/graphics_report.h"
#include "service/quenvo_log_sender.h"

#include "platform/registry.h"
#include "platform/screens.h"

#include <QJsonObject>

namespace GraphicsFacts {
namespace {

// Walks the built-in panel controllers with their parents and children; a failed look-up is
// logged and skipped (the facts below do not depend on it).
void getAppleCLCD2Info()
{
    platform::Registry &registry = platform::registry();
    QList<platform::EntryId> services;
    const platform::IoReturn result =
        registry.matchingServices(platform::Matching::ofClass(QStringLiteral("AppleCLCD2")), services);
    // On failure the return code is logged at level 3 as eight zero-padded hex digits, and the
    // walk ends without touching any display list.
    if (result != platform::kIoReturnSuccess) {
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("AppleCLCD2 look-up failed: 0x%1").arg(result, 8, 16, QLatin1Char('0')), 3);
        return;
    }
    for (const platform::EntryId service : services) {
        (void)registry.properties(service);
        // Climbs parent links until the registry reports kNoEntry, so every ancestor of each
        // controller is visited.
        for (platform::EntryId up = registry.parent(service); up != platform::kNoEntry; up = registry.parent(up))
            (void)registry.properties(up);
        for (const platform::EntryId child : registry.children(service))
            (void)registry.properties(child);
    }
}

// ok turns false when the value is missing or not numeric; getDisplayName uses that to skip
// connections lacking either ID.
qint64 integerOf(const QVariant &value, bool *ok)
{
    return value.toLongLong(ok);
}

// The record of one screen of an Intel Mac, from the first display connection whose vendor and
// product numbers are the screen's.
void getDisplayName(const platform::ScreenInfo &screen, DisplayList &list)
{
    platform::Registry &registry = platform::registry();
    QList<platform::EntryId> connections;
    // If the connection query fails, this screen gets no record at all.
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IODisplayConnect")), connections)
        != platform::kIoReturnSuccess)
        return;
    for (const platform::EntryId connection : connections) {
        const std::optional<QVariantMap> info = registry.properties(connection);
        if (!info)
            continue;
        bool vendorOk = false;
        bool productOk = false;
        const qint64 vendor = integerOf(info->value(QStringLiteral("DisplayVendorID")), &vendorOk);
        const qint64 product = integerOf(info->value(QStringLiteral("DisplayProductID")), &productOk);
        if (!vendorOk || !productOk)
            continue;
        // Both IDs must match; the screen's numbers are widened to qint64 for the comparison.
        if (vendor != qint64(screen.vendorNumber) || product != qint64(screen.modelNumber))
            continue;

        QString name;
        // "DisplayProductName" maps languages to names. Every value is appended without a
        // separator, in the map's key order, and the result falls back to "Unknown" when empty.
        const QVariantMap names = info->value(QStringLiteral("DisplayProductName")).toMap();
        for (const QVariant &localized : names)
            name += localized.toString();
        if (name.isEmpty())
            name = QStringLiteral("Unknown");

        // infoDict is replaced by this connection's properties. Scale entries are appended rather
        // than reset, so they accumulate over every matched screen.
        list.infoDict = *info;
        for (const QVariant &entry : info->value(QStringLiteral("scale-resolutions")).toList()) {
            // decodeScaleResolution drops entries shorter than eight bytes.
            if (const std::optional<ScaleRecord> scale = decodeScaleResolution(entry.toByteArray()))
                list.scaleResolutionsArray.append(scale->toMap());
        }

        QVariantMap record;
        record.insert(QStringLiteral("Display Name"), name);
        if (info->contains(QStringLiteral("display-icon")))
            record.insert(QStringLiteral("Display Icon"), info->value(QStringLiteral("display-icon")));
        // A sink value of 1 gives "YES". A missing or other value converts to 0 and gives "NO".
        record.insert(QStringLiteral("Is HDMI"),
                      info->value(QStringLiteral("IODisplayIsHDMISink")).toLongLong() == 1 ? QStringLiteral("YES")
                                                                                         : QStringLiteral("NO"));
        // These are the temp values collectDisplayList set for this screen just before the call,
        // so that assignment must come first.
        record.insert(QStringLiteral("Resolution Width"), list.tempResolutionWidth);
        record.insert(QStringLiteral("Resolution Height"), list.tempResolutionHeight);
        record.insert(QStringLiteral("PPI"), list.tempPPI);
        list.displayInfoArray.append(record);
        // Only the first matching connection is used for a screen.
        return;
    }
}

} // namespace

DisplayList collectDisplayList(const DisplayListInput &input)
{
    DisplayList list;
    // Without report displays, displayArray stays empty, and the Apple silicon branch then
    // produces no records.
    if (input.displays)
        list.displayArray = input.displays->toVariantList();

    getAppleCLCD2Info();

    const QList<platform::ScreenInfo> screens = platform::screens().screens();
    const std::optional<platform::ScreenInfo> main = platform::screens().mainScreen();
    // Non-main screens are scaled by the main screen's backing factor, not their own; the factor
    // is 1.0 when there is no main screen.
    const double mainScale = main ? main->backingScale : 1.0;
    for (const platform::ScreenInfo &screen : screens) {
        if (input.appleSilicon) {
            for (const QVariant &entry : list.displayArray) {
                const QVariantMap display = entry.toMap();
                // The report's ID is compared as a number, so one screen can yield a record for
                // each report entry carrying its ID.
                if (display.value(QStringLiteral("_spdisplays_displayID")).toDouble() != double(screen.displayID))
                    continue;
                QVariantMap record;
                if (display.contains(QStringLiteral("_name")))
                    record.insert(QStringLiteral("Display Name"), display.value(QStringLiteral("_name")));
                // Here "Display Icon" holds the display ID, and "Is HDMI" reads "External" for any
                // screen that is not built in.
                record.insert(QStringLiteral("Display Icon"), screen.displayID);
                record.insert(QStringLiteral("Is HDMI"),
                              screen.isBuiltin ? QStringLiteral("NO") : QStringLiteral("External"));
                // The report's resolution value goes in as it stands under "Resolution Width";
                // these records carry no height or PPI.
                if (display.contains(QStringLiteral("_spdisplays_resolution")))
                    record.insert(QStringLiteral("Resolution Width"),
                                  display.value(QStringLiteral("_spdisplays_resolution")));
                list.displayInfoArray.append(record);
            }
            continue;
        }
        // The main screen takes the caller's precomputed values. Another screen of 1440 x 900
        // points with a main scale of 2 gives 2880 x 1800, and its density comes from its physical
        // width (0 when unknown).
        if (screen.isMain) {
            list.tempPPI = input.mainPPI;
            list.tempResolutionWidth = input.mainWidth;
            list.tempResolutionHeight = input.mainHeight;
        } else {
            list.tempResolutionWidth = screen.pointsSize.width() * mainScale;
            list.tempResolutionHeight = screen.pointsSize.height() * mainScale;
            list.tempPPI = density(list.tempResolutionWidth, screen.physicalSizeMM.width());
        }
        getDisplayName(screen, list);
    }
    return list;
}

} // namespace GraphicsFacts
