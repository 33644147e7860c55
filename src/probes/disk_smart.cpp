/*
 * Reads the SMART data of each internal disk whose registry entry says it is SMART capable, turns
 * the page into a short status text, and records one {BSD name: text} map per disk. The ATA and
 * NVMe passes follow the same flow. Each matches the capable devices, reads the page through the
 * storage SMART plug-in, skips a disk whose read fails, and names the disk by walking down the
 * registry to its medium. Each pass appends its entries to the delegate's DiskSMART list, so
 * running both gathers ATA and NVMe results in one list.
 */
#include "probes/disk_smart.h"

#include "app/app_delegate.h"
#include "platform/storage_smart.h"
#include "service/quenvo_log_sender.h"

#include <QJsonDocument>
#include <QJsonArray>

#include <cstdio>

namespace {
constexpr int kAtaSelfTestStatusByte = 363;

// Indexed by the upper four bits of the status byte, so every byte value lands on one of the 16
// entries. A byte of 0x73, for example, gives index 7, "Read test failed".
const char *const kAtaStatusTexts[16] = {
    "No Error", "Test aborted by host", "Interrupted by reset",
    "Fatal error prevented test completion", "Error in unknown test module",
    "Electrical test failed", "Servo test failed", "Read test failed", "<unknown>", "<unknown>",
    "<unknown>", "<unknown>", "<unknown>", "<unknown>", "<unknown>", "Test in progress",
};

// Appends to the delegate's list rather than replacing it, so the two passes add up. Without a
// delegate the entries are only returned.
void appendToDelegate(const QVariantList &entries)
{
    if (AppDelegate *delegate = AppDelegate::shared()) {
        QVariantList all = delegate->DiskSMART();
        all.append(entries);
        delegate->setDiskSMART(all);
    }
}

QList<platform::EntryId> smartCapableDevices(const QString &className, const QString &capableKey)
{
    platform::Matching matching = platform::Matching::ofClass(className);
    // Only devices whose entry has this key set to true match.
    matching.properties.insert(capableKey, true);
    QList<platform::EntryId> devices;
    if (platform::registry().matchingServices(matching, devices) != platform::kIoReturnSuccess)
        devices.clear(); // a failed look-up yields no disks
    return devices;
}
} // namespace

QString ataSelfTestStatusText(const QByteArray &page)
{
    // A page too short to hold the byte reads as status 0, "No Error".
    const quint8 status = page.size() > kAtaSelfTestStatusByte ? quint8(page[kAtaSelfTestStatusByte]) : 0;
    return QLatin1String(kAtaStatusTexts[status >> 4]);
}

QString nvmeStatusText(const QByteArray &page)
{
    const quint8 warning = page.isEmpty() ? 0 : quint8(page[0]);
    if (warning == 0)
        return QStringLiteral("No Error");
    // A warning byte of 4, for example, gives "Error 0x04".
    return QStringLiteral("Error 0x%1").arg(warning, 2, 16, QLatin1Char('0'));
}

QString getDiskBSDName(platform::EntryId device)
{
    const platform::Registry &registry = platform::registry();
    const QList<platform::EntryId> drivers = registry.children(device);
    // Only the first child at each level is followed.
    if (drivers.isEmpty() || !registry.conformsTo(drivers.first(), QStringLiteral("IOBlockStorageDriver")))
        return QStringLiteral("disk[??]");
    const QList<platform::EntryId> media = registry.children(drivers.first());
    if (media.isEmpty() || !registry.conformsTo(media.first(), QStringLiteral("IOMedia")))
        return QStringLiteral("disk[??]");
    const QVariant name = registry.property(media.first(), QStringLiteral("BSD Name"));
    return name.isValid() ? name.toString() : QStringLiteral("disk[??]");
}

QVariantList GetSMART::GetSMARTstatus()
{
    QVariantList entries;
    for (platform::EntryId device : smartCapableDevices(QStringLiteral("IOBlockStorageDevice"),
                                                        QStringLiteral("SMART Capable"))) {
        QByteArray page;
        if (platform::storageSmart().readSmartData(device, platform::SmartKind::Ata, page)
            != platform::kIoReturnSuccess)
            continue;
        const QString name = getDiskBSDName(device);
        const QString text = ataSelfTestStatusText(page);
        std::printf("%s: %s\n", qPrintable(name), qPrintable(text));
        std::fflush(stdout);
        entries.append(QVariantMap{{name, text}});
    }
    appendToDelegate(entries);
    return entries;
}

QVariantList GetSMART::GetNVMESMARTstatus()
{
    QVariantList entries;
    for (platform::EntryId device : smartCapableDevices(QStringLiteral("IONVMeBlockStorageDevice"),
                                                        QStringLiteral("NVMe SMART Capable"))) {
        QByteArray page;
        if (platform::storageSmart().readSmartData(device, platform::SmartKind::Nvme, page)
            != platform::kIoReturnSuccess)
            continue;
        const QString warning = QStringLiteral("0x%1").arg(page.isEmpty() ? 0 : quint8(page[0]), 2, 16, QLatin1Char('0'));
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("this Result is :%1").arg(warning));
        entries.append(QVariantMap{{getDiskBSDName(device), nvmeStatusText(page)}});
    }
    appendToDelegate(entries);
    // With a delegate, this logs the whole stored list, holding both passes' entries; without one,
    // only this pass's entries.
    const QVariantList all = AppDelegate::shared() ? AppDelegate::shared()->DiskSMART() : entries;
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("this testDelegate.DiskSMART is :%1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(all)).toJson(QJsonDocument::Compact))));
    return entries;
}
