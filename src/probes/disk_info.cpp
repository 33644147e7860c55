/*
 * Gathers storage facts. Constructing getDiskInfo does all its work at once and waits for the
 * commands it runs. For each named storage controller it records the mounted volumes and each disk
 * below the controller that states a product name. For each such disk it runs "diskutil info" to
 * get a byte count and a marketing capacity. It then runs system_profiler for the two SMART data
 * types and stores the verdict on the delegate's device-information object. The accessors turn the
 * stored volumes and disks into lists, with placeholders when no disk was found. startToolsEarly
 * hands the same commands to an EarlyToolRuns. DiskInfo::allDevices lists whole, non-RAID media.
 * The parsing helpers keep no state.
 */
#include "probes/disk_info.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "platform/host.h"
#include "platform/volumes.h"
#include "service/quenvo_log_sender.h"

#include <QRegularExpression>
#include <QVersionNumber>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {
// log1 carries the commands run and their output; log3 carries failures.
void log1(const QString &message) { QuenvoLogSender::sharedInstance().addLog(message, 1u); }
void log3(const QString &message) { QuenvoLogSender::sharedInstance().addLog(message, 3u); }

// The leading number of a text, as a C-style reader takes it ("499.96 GB" -> 499.96).
double leadingNumber(const QString &text)
{
    // Text without a leading number gives 0, and ".5 TB" gives 0.5.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

// The run of digits starting at the first digit 1-9 from `from`; empty when there is none.
QString digitRun(const QString &text, qsizetype &from)
{
    // Zeros are skipped like letters, so "AP0512M" gives "512". `from` ends just past the run,
    // which lets a second call continue after it.
    while (from < text.size() && !(text[from] >= QLatin1Char('1') && text[from] <= QLatin1Char('9')))
        ++from;
    const qsizetype start = from;
    while (from < text.size() && text[from].isDigit() && text[from].unicode() < 128)
        ++from;
    return text.mid(start, from - start);
}
} // namespace

// Accepts "disk0" and "disk0s2" but not "rdisk0" or "disk0s"; only names that pass become a /dev/
// argument for diskutil.
bool isValidDiskDeviceName(const QString &name)
{
    // Anchored on the whole text: "$" alone would also accept a name ending in a newline.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("disk[0-9]+(s[0-9]+)?")));
    return valid.match(name).hasMatch();
}

std::optional<qint64> diskUtilityByteCount(const QString &output, bool totalSizeLine)
{
    const QString label = totalSizeLine ? QStringLiteral("Total Size:") : QStringLiteral("Disk Size:");
    // Only the first line with the label counts: if that line has no "B (... Bytes)" part, the
    // answer is nothing, even when a later line would parse.
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (!line.contains(label))
            continue;
        const qsizetype open = line.indexOf(QLatin1String("B ("));
        const qsizetype close = line.indexOf(QLatin1String(" Bytes)"));
        if (open < 0 || close < 0 || close < open + 3)
            return std::nullopt;
        // From "Disk Size: 500.3 GB (500277790720 Bytes)" this takes "500277790720".
        QString count = line.mid(open + 3, close - open - 3);
        log1(QStringLiteral("capacityStr sub: %1").arg(count));
        // Digit groups may be marked by the locale's separator.
        count.remove(QRegularExpression(QStringLiteral("[\\s,.'\\x{202F}\\x{00A0}]")));
        bool ok = false;
        const qint64 bytes = count.toLongLong(&ok);
        if (!ok)
            return std::nullopt; // no number, or one beyond any disk (it would not fit)
        // A count that parses negative becomes 0.
        return std::max<qint64>(bytes, 0);
    }
    return std::nullopt;
}

std::optional<double> diskUtilityCapacityFromOutput(const QString &output, bool totalSizeLine)
{
    const std::optional<qint64> bytes = diskUtilityByteCount(output, totalSizeLine);
    if (!bytes)
        return std::nullopt;
    // Decimal gigabytes: 500277790720 bytes gives 500.27779072.
    return double(*bytes) / 1000 / 1000 / 1000;
}

QStringList smartStatusLines(const QString &output)
{
    QStringList statuses;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("S.M.A.R.T. status:"));
        if (at >= 0)
            statuses.append(line.mid(at + int(qstrlen("S.M.A.R.T. status:"))).trimmed());
    }
    return statuses;
}

bool smartSupportedFromStatusLines(const QStringList &statusLines)
{
    // Needs at least one status and no status of exactly "Not Supported": {"Verified"} is true,
    // while {"Verified", "Not Supported"} and an empty list are false.
    return !statusLines.isEmpty() && !statusLines.contains(QStringLiteral("Not Supported"));
}

QString byteCountFileStyle(qint64 bytes)
{
    if (bytes < 0)
        return {}; // no size a volume can have
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes < 1000)
        return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    // The threshold moves up a unit any value that would print as "1000.00": 999999 bytes is
    // 999.999 KB, so it becomes 0.999999 MB and prints as "1 MB". The loop stops at EB.
    while (value >= 999.995 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // KB prints whole, MB with one decimal, larger units with two: 500277790720 bytes becomes
    // "500.28 GB".
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString text = QString::number(value, 'f', decimals);
    // Zeros are stripped only after a decimal point, so "2.00" becomes "2" and "1.50" becomes
    // "1.5", but "120" stays as it is.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return QStringLiteral("%1 %2").arg(text, QLatin1String(units[unit]));
}

const QStringList &standardCapacities()
{
    // Compared as exact texts with the digit runs of a product name.
    static const QStringList capacities = {"120", "128", "240", "250", "256", "480",
                                           "500", "512", "750", "1000", "1024", "2048"};
    return capacities;
}

std::optional<int> marketingCapacity(const QString &productName, const QString &sizeText)
{
    auto containsAny = [&](std::initializer_list<const char *> parts) {
        for (const char *part : parts) {
            if (productName.contains(QLatin1String(part)))
                return true;
        }
        return false;
    };
    // Known product names come first, then the first two digit runs of the name that are standard
    // sizes, then the size text.
    if (containsAny({"SSDSC2BW240A4"}))
        return 240;
    if (containsAny({"HTS545050", "HTS547550", "SA2000M8500G"}))
        return 500;
    if (containsAny({"HTS545075", "HTS547575"}))
        return 750;
    if (containsAny({"WD10", "HTS541010"}))
        return 1000;
    qsizetype at = 0;
    // "Samsung SSD 860 EVO 500GB": the run "860" is not standard, and the second run "500" is. A
    // third run is never tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString run = digitRun(productName, at);
        if (run.isEmpty())
            break;
        if (standardCapacities().contains(run))
            return run.toInt();
    }
    // The size text is a file-style byte count of at most 64 bits (under 9.3 EB), so its rounded
    // value in gigabytes always fits.
    if (sizeText.contains(QLatin1String("GB")))
        return int(std::lround(leadingNumber(sizeText)));
    if (sizeText.contains(QLatin1String("TB")))
        return int(std::lround(leadingNumber(sizeText) * 1000));
    return std::nullopt;
}

// ---- getDiskInfo ----

const QStringList &getDiskInfo::controllerNames()
{
    static const QStringList names = {
        "AppleS1XController", "AppleS3XController",  "AppleAHCIDiskDriver",
        "IONVMeController",   "AppleNVMeController", "AppleANS2Controller",
        "AppleANS3NVMeController"};
    return names;
}

// Each controller pass also rereads the volumes; readVolumes skips URLs it already holds, so each
// volume is listed once.
getDiskInfo::getDiskInfo(QObject *parent) : QObject(parent)
{
    for (const QString &name : controllerNames())
        getHardDriveInfoWithNameMatching(name);
    readSmartSupport();
}

void getDiskInfo::readVolumes()
{
    // m_backupString ends up as the total text of the last volume in the list; with no volumes it
    // keeps its earlier value.
    for (const platform::VolumeInfo &volume : platform::volumes().mountedVolumes(false)) {
        const bool known = std::any_of(m_volumes.cbegin(), m_volumes.cend(),
                                       [&](const VolumeCapacity &v) { return v.url == volume.url; });
        if (!known) {
            m_volumes.append({volume.url,
                              volume.availableBytes ? byteCountFileStyle(*volume.availableBytes) : QString(),
                              volume.totalBytes ? byteCountFileStyle(*volume.totalBytes) : QString()});
        }
        if (!m_volumes.isEmpty())
            m_backupString = m_volumes.last().total;
    }
}

namespace {

// Time limits passed with each diskutil and system_profiler run, both here and in startToolsEarly.
constexpr double kDiskUtilityTimeLimit = 30;
constexpr double kSmartReportTimeLimit = 60;

ShellTask diskUtilityTask(const QString &bsdName)
{
    // For "disk0" this runs "diskutil info /dev/disk0".
    return CustomUtil::taskWithProgram(QStringLiteral("diskutil"), {QStringLiteral("info"), QStringLiteral("/dev/") + bsdName});
}

// NVMe disks state their SMART status under one data type, SATA disks under another.
const QStringList &smartReportDataTypes()
{
    static const QStringList types{QStringLiteral("SPNVMeDataType"), QStringLiteral("SPSerialATADataType")};
    return types;
}

ShellTask smartReportTask(const QString &dataType)
{
    return CustomUtil::taskWithProgram(QStringLiteral("system_profiler"), {dataType});
}

using DiskVisitor = std::function<void(platform::EntryId disk, const QVariantMap &characteristics)>;

// Visits the disks below the storage controllers of one name, in registry order: each child that
// states a product name. `unreadableController` is told, in the same order, of each controller
// whose properties cannot be read. False when the look-up failed.
bool visitDisksBelowControllers(const QString &controllerName, const std::function<void()> &unreadableController,
                                const DiskVisitor &visit)
{
    const platform::Registry &registry = platform::registry();
    QList<platform::EntryId> controllers;
    if (registry.matchingServices(platform::Matching::ofName(controllerName), controllers)
        != platform::kIoReturnSuccess)
        return false;
    // A controller whose properties cannot be read is reported, yet its children are still
    // visited.
    for (platform::EntryId controller : controllers) {
        if (!registry.properties(controller))
            unreadableController();
        for (platform::EntryId child : registry.children(controller)) {
            const QVariantMap characteristics =
                registry.property(child, QStringLiteral("Device Characteristics")).toMap();
            // A child whose product name is blank after trimming is skipped.
            if (!characteristics.value(QStringLiteral("Product Name")).toString().trimmed().isEmpty())
                visit(child, characteristics);
        }
    }
    return true;
}

QString bsdNameOf(platform::EntryId disk)
{
    return platform::registry().searchProperty(disk, QStringLiteral("BSD Name")).toString();
}

} // namespace

// Starts, for each disk with a valid device name, the same diskutil command that readDisk runs,
// and the two system_profiler commands that readSmartSupport runs. A failed controller look-up is
// ignored here.
void getDiskInfo::startToolsEarly(EarlyToolRuns &runs)
{
    for (const QString &name : controllerNames()) {
        visitDisksBelowControllers(name, [] {}, [&runs](platform::EntryId disk, const QVariantMap &) {
            const QString bsdName = bsdNameOf(disk);
            if (isValidDiskDeviceName(bsdName))
                runs.start(diskUtilityTask(bsdName), kDiskUtilityTimeLimit);
        });
    }
    for (const QString &dataType : smartReportDataTypes())
        runs.start(smartReportTask(dataType), kSmartReportTimeLimit);
}

void getDiskInfo::getHardDriveInfoWithNameMatching(const QString &controllerName)
{
    readVolumes();
    const bool found = visitDisksBelowControllers(
        controllerName, [] { log3(QStringLiteral("Get model failed")); },
        [this](platform::EntryId disk, const QVariantMap &characteristics) {
            m_disks.append(readDisk(disk, characteristics));
        });
    // Only a failed look-up is logged; a controller with no disks below it is not.
    if (!found)
        log3(QStringLiteral("Storage controller look-up failed: %1").arg(controllerName));
}

DiskRecord getDiskInfo::readDisk(platform::EntryId child, const QVariantMap &characteristics)
{
    DiskRecord disk;
    disk.bsdName = bsdNameOf(child);
    disk.model = characteristics.value(QStringLiteral("Product Name")).toString().trimmed();
    const QString serial = characteristics.value(QStringLiteral("Serial Number")).toString().trimmed();
    if (!serial.isEmpty())
        disk.serialNumber = serial;
    const QString medium = characteristics.value(QStringLiteral("Medium Type")).toString();
    if (!medium.isEmpty())
        disk.mediumType = medium;

    std::optional<qint64> bytes;
    if (isValidDiskDeviceName(disk.bsdName)) {
        const ShellTask task = diskUtilityTask(disk.bsdName);
        log1(QStringLiteral("CapacityCommandStr: diskutil %1").arg(task.arguments.join(QLatin1Char(' '))));
        const CommandResult result = CustomUtil::collectOutputOfTask(task, kDiskUtilityTimeLimit, {});
        // Before 10.11 diskutil prints "Total Size", and from 10.11 on it prints "Disk Size".
        const bool beforeElCapitan = platform::host().osVersion() < QVersionNumber(10, 11);
        const QString label = beforeElCapitan ? QStringLiteral("Total Size") : QStringLiteral("Disk Size");
        // Every line with the label is gathered, for the log only; the parse below uses only the
        // first.
        QString line;
        for (const QString &l : result.output.split(QLatin1Char('\n'))) {
            if (l.contains(label))
                line += l + QLatin1Char('\n');
        }
        log1(QStringLiteral("capacityStr: %1").arg(line));
        bytes = diskUtilityByteCount(result.output, beforeElCapitan);
        disk.diskUtilityCapacity = diskUtilityCapacityFromOutput(result.output, beforeElCapitan);
    } else {
        log3(QStringLiteral("Not a disk device name, diskutil not run: %1").arg(disk.bsdName));
    }
    // When diskutil was not run or gave no count, the registry's Size is used for the marketing
    // capacity. diskUtilityCapacity stays empty in that case.
    if (!bytes) {
        // diskutil gave no size: the whole medium below the disk states its own.
        bool ok = false;
        const qint64 size = platform::registry().searchProperty(child, QStringLiteral("Size")).toLongLong(&ok);
        if (ok && size > 0)
            bytes = size;
    }
    // The capacity comes from this disk, never from a volume, which may be another device's.
    disk.modelCapacity = marketingCapacity(disk.model, bytes ? byteCountFileStyle(*bytes) : QString());
    return disk;
}

void getDiskInfo::readSmartSupport()
{
    // A Mac with disks of one kind prints nothing for the other data type, so both are read and
    // judged together.
    QStringList statuses;
    for (const QString &dataType : smartReportDataTypes()) {
        const QString command = QStringLiteral("system_profiler ") + dataType;
        TESSIV_CONSOLE(command);
        log1(QStringLiteral("CapacityCommandStr: %1").arg(command));
        // The two reports run one after the other, and each waits for its command.
        const CommandResult result = CustomUtil::collectOutputOfTask(smartReportTask(dataType), kSmartReportTimeLimit, {});
        const QStringList found = smartStatusLines(result.output);
        log1(QStringLiteral("cSMARTyStr: %1").arg(found.join(QLatin1Char('\n'))));
        statuses += found;
    }
    m_isSupportSMART = smartSupportedFromStatusLines(statuses);
    // Stored on the device-information object only when the delegate and that object exist;
    // m_isSupportSMART is set either way.
    if (AppDelegate *delegate = AppDelegate::shared()) {
        if (QObject *deviceInfo = delegate->deviceInfo())
            deviceInfo->setProperty("isSupportSMART", m_isSupportSMART);
    }
}

QStringList getDiskInfo::hardDriveMountPath() const
{
    QStringList urls;
    // Same order as hardDriveCapacity, so index i of both lists describes the same volume.
    for (const VolumeCapacity &volume : m_volumes)
        urls.append(volume.url);
    return urls;
}

QVariantList getDiskInfo::hardDriveCapacity() const
{
    QVariantList capacities;
    // Each entry is [available, total]; a size that could not be read is an empty text.
    for (const VolumeCapacity &volume : m_volumes)
        capacities.append(QVariant(QStringList{volume.available, volume.total}));
    return capacities;
}

namespace {
template <typename F>
QStringList diskTexts(const QList<DiskRecord> &disks, F field)
{
    QStringList texts;
    for (const DiskRecord &disk : disks)
        texts.append(field(disk));
    return texts;
}
} // namespace

QStringList getDiskInfo::hardDriveModel() const
{
    if (m_disks.isEmpty())
        return QStringList(int(m_volumes.size()) + 1, QStringLiteral("unknown model"));
    return diskTexts(m_disks, [](const DiskRecord &d) { return d.model; });
}

QStringList getDiskInfo::hardDriveSerialNumber() const
{
    if (m_disks.isEmpty())
        return QStringList(int(m_volumes.size()) + 1, QStringLiteral("unknown serial"));
    return diskTexts(m_disks, [](const DiskRecord &d) { return d.serialNumber; });
}

QStringList getDiskInfo::hardDriveMediumType() const
{
    // No placeholders here: with no disks this list and the BSD-name list are empty.
    return diskTexts(m_disks, [](const DiskRecord &d) { return d.mediumType; });
}

QStringList getDiskInfo::hardDriveBsdName() const
{
    return diskTexts(m_disks, [](const DiskRecord &d) { return d.bsdName; });
}

QVariantList getDiskInfo::ModelCapacity() const
{
    // With no disks, a single entry: the last volume's total text.
    if (m_disks.isEmpty())
        return {m_backupString};
    QVariantList capacities;
    for (const DiskRecord &disk : m_disks)
        capacities.append(disk.modelCapacity ? QVariant(*disk.modelCapacity) : QVariant());
    return capacities;
}

QVariantList getDiskInfo::DiskUtilityCapacity() const
{
    QVariantList capacities;
    // 0.0 for each disk that diskutil gave no size for.
    for (const DiskRecord &disk : m_disks)
        capacities.append(disk.diskUtilityCapacity.value_or(0.0));
    return capacities;
}

// ---- DiskInfo ----

QVariantMap DiskInfo::toVariantMap() const
{
    return {{QStringLiteral("name"), name},          {QStringLiteral("devicePath"), devicePath},
            {QStringLiteral("blockSize"), blockSize}, {QStringLiteral("size"), size},
            {QStringLiteral("writable"), writable},   {QStringLiteral("icon"), icon}};
}

QList<DiskInfo> DiskInfo::allDevices()
{
    QList<DiskInfo> devices;
    const platform::Registry &registry = platform::registry();
    QList<platform::EntryId> media;
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IOMedia")), media)
        != platform::kIoReturnSuccess) {
        log3(QStringLiteral("Matching services did not succed."));
        return devices;
    }
    // A medium whose properties cannot be read is logged and skipped, so one bad entry does not
    // end the list.
    for (platform::EntryId medium : media) {
        const auto properties = registry.properties(medium);
        if (!properties) {
            log3(QStringLiteral("Getting properties threw error."));
            continue;
        }
        // Only whole media that are not RAID members are listed; their partitions and the RAID
        // members are left out.
        if (!properties->value(QStringLiteral("Whole")).toBool() || properties->value(QStringLiteral("RAID")).toBool())
            continue;
        DiskInfo info;
        // The raw device path: BSD name "disk0" gives "/dev/rdisk0".
        info.devicePath = QStringLiteral("/dev/r") + properties->value(QStringLiteral("BSD Name")).toString();
        info.blockSize = properties->value(QStringLiteral("Preferred Block Size")).toULongLong();
        info.writable = properties->value(QStringLiteral("Writable")).toBool();
        info.size = properties->value(QStringLiteral("Size")).toULongLong();
        info.name = registry.name(medium);
        const QString bundle = properties->value(QStringLiteral("IOMediaIcon")).toMap()
                                   .value(QStringLiteral("CFBundleIdentifier")).toString();
        // The icon is the text "unchecked" whenever the media icon names a bundle; otherwise it
        // keeps DiskInfo's default.
        if (!bundle.isEmpty())
            info.icon = QStringLiteral("unchecked");
        devices.append(info);
    }
    return devices;
}
