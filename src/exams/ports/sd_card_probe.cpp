/*
 * Answers on each call whether an SD card sits in one of three kinds of reader, querying the
 * platform registry afresh each time with nothing cached. A shared helper turns a failed class
 * query into an empty list, so each probe just loops over what it found and stops at the first
 * service that reports a card. SdCardViewController calls the three probes in turn once a second
 * while its test runs. It uses builtInCardDeviceListed only to set its label from the device
 * records. Card readings are logged at level 1 and failed class queries at level 3, with property
 * maps written as compact JSON.
 */
#include "exams/ports/sd_card_probe.h"

#include "app/custom_util.h"
#include "exams/number_value.h"
#include "service/quenvo_log_sender.h"

#include "platform/registry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace SdCardProbe {
namespace {

// All log lines of this file go through here. Level 3 marks failed queries and level 1 marks
// readings.
void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

QString describe(const QVariantMap &properties)
{
    // Writes a property map as single-line JSON so that it fits in one log entry.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact));
}

// The services of a class; a failing query is logged and gives none.
QList<platform::EntryId> servicesOf(const QString &className, const QString &failureLine)
{
    QList<platform::EntryId> services;
    // Any return other than success counts as a failure. The partly filled list is dropped, so
    // callers see no services at all.
    if (platform::registry().matchingServices(platform::Matching::ofClass(className), services)
        != platform::kIoReturnSuccess) {
        log(failureLine, 3);
        return {};
    }
    return services;
}

} // namespace

bool builtInCardDeviceListed(const QVariantList &usbDevices)
{
    // A record matches only when its name contains "Card" (case-sensitive) and its builtIn field
    // is the text "YES". A record that is not a map becomes an empty map and never matches.
    for (const QVariant &record : usbDevices) {
        const QVariantMap device = record.toMap();
        if (device.value(QStringLiteral("deviceName")).toString().contains(QLatin1String("Card"))
            && device.value(QStringLiteral("builtIn")).toString() == QLatin1String("YES"))
            return true;
    }
    return false;
}

bool xhciCardReaderHoldsCard()
{
    platform::Registry &registry = platform::registry();
    for (const platform::EntryId port : servicesOf(QStringLiteral("AppleUSB30XHCICardReaderPort"),
                                                   QStringLiteral("Failed to find AppleUSB30XHCICardReaderPort."))) {
        // A port whose properties cannot be read is logged and skipped, so a later port can still
        // report a card.
        const std::optional<QVariantMap> properties = registry.properties(port);
        if (!properties) {
            log(QStringLiteral("Failed to find IORegistryEntryCreateCFProperties for AppleUSB30XHCICardReaderPort."), 3);
            continue;
        }
        // A port that does not report its status has no card to report.
        const QVariant status = properties->value(QStringLiteral("port-status"));
        // Only the value 2 means an empty slot. Any other valid value, for example 0 or 1, counts
        // as a card.
        if (!status.isValid() || status.toLongLong() == 2) {
            log(QStringLiteral("SD port-status: %1").arg(status.isValid() ? status.toLongLong() : 0), 1);
            continue;
        }
        // The first port holding a card ends the search, and its whole property map is logged as
        // the final reading.
        log(QStringLiteral("FINAL SDDict: %1").arg(describe(*properties)), 1);
        return true;
    }
    return false;
}

bool sdxcSlotHoldsCard()
{
    platform::Registry &registry = platform::registry();
    const QList<platform::EntryId> controllers = servicesOf(QStringLiteral("AppleSDXC"), QStringLiteral("Failed to find AppleSDXC."));
    // A failed query and a machine with no such controller both end here as no card.
    if (controllers.isEmpty())
        return false;
    for (const platform::EntryId controller : controllers) {
        for (const platform::EntryId child : registry.children(controller)) {
            // A child whose properties cannot be read becomes an empty map, so its Card Present is
            // invalid and is logged as "(null)".
            const QVariantMap properties = registry.properties(child).value_or(QVariantMap());
            TESSIV_CONSOLE(QStringLiteral("Child props: %1").arg(describe(properties)));
            const QVariant present = properties.value(QStringLiteral("Card Present"));
            // The first child of any controller reporting 1 ends the search. Each other child is
            // logged with its value before the next one is read.
            if (NumberValue::equals(present, 1)) {
                log(QStringLiteral("Card Present = 1"), 1);
                return true;
            }
            log(QStringLiteral("Card Present = %1").arg(present.isValid() ? present.toString() : QStringLiteral("(null)")), 1);
        }
    }
    return false;
}

bool usbCardReaderHoldsCard()
{
    TESSIV_CONSOLE(QStringLiteral("get AppleUSBCardReaderInterfaceNub"));
    platform::Registry &registry = platform::registry();
    for (const platform::EntryId nub : servicesOf(QStringLiteral("com_apple_driver_AppleUSBCardReaderInterfaceNub"),
                                                  QStringLiteral("Failed to find AppleUSBCardReaderInterfaceNub."))) {
        const std::optional<QVariantMap> properties = registry.properties(nub);
        // An unreadable nub is skipped without a log line, unlike the unreadable ports of the XHCI
        // probe.
        if (!properties)
            continue;
        TESSIV_CONSOLE(QStringLiteral("dict: %1").arg(describe(*properties)));
        const QVariantMap power = properties->value(QStringLiteral("IOPowerManagement")).toMap();
        // Either power state at 2 is enough. For example, CurrentPowerState 1 with
        // DesiredPowerState 2 already counts as a card.
        if (NumberValue::equals(power.value(QStringLiteral("CurrentPowerState")), 2)
            || NumberValue::equals(power.value(QStringLiteral("DesiredPowerState")), 2)) {
            log(QStringLiteral("FINAL SDDict: %1").arg(describe(*properties)), 1);
            return true;
        }
    }
    return false;
}

} // namespace SdCardProbe
