#pragma once
// The machine's storage: the internal disks behind the storage controllers (model, serial
// number, medium type, BSD name, exact size from diskutil and marketing capacity), the mounted
// volumes with their free and total space, whether the disks report SMART, and the list of whole
// media.
#include "platform/registry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class EarlyToolRuns;

// ---- Parsers and rules ----
// Whether a BSD device name may be handed to diskutil: "disk0", "disk2s1".
bool isValidDiskDeviceName(const QString &name);
// The byte count between "B (" and " Bytes)" of the "Disk Size:" line of "diskutil info" output
// ("Total Size:" before 10.11); nothing when the line or a marker is missing, or the count is no
// number that fits 64 bits. A count below 0 reads as 0.
std::optional<qint64> diskUtilityByteCount(const QString &output, bool totalSizeLine = false);
// That count in decimal gigabytes.
std::optional<double> diskUtilityCapacityFromOutput(const QString &output, bool totalSizeLine = false);
// The "S.M.A.R.T. status" values in "system_profiler SPNVMeDataType" or "SPSerialATADataType"
// output, in order.
QStringList smartStatusLines(const QString &output);
// SMART support, from the status lines of every data type together: at least one status line,
// and none of them "Not Supported".
bool smartSupportedFromStatusLines(const QStringList &statusLines);
// A byte count as a file-style text (decimal units: "500.28 GB", "1 TB", "Zero KB"); "" for a
// count below 0, which no volume has.
QString byteCountFileStyle(qint64 bytes);
// The marketing capacity in gigabytes from the product name (known models, then a standard
// capacity among its digit runs), else from the disk's own size as a file-style text ("4 TB").
std::optional<int> marketingCapacity(const QString &productName, const QString &sizeText);
const QStringList &standardCapacities();

// One internal disk with all its facts; a fact that could not be read stays empty.
struct DiskRecord
{
    QString bsdName;
    QString model;
    QString serialNumber = QStringLiteral("unknown");
    QString mediumType = QStringLiteral("unknown");
    std::optional<double> diskUtilityCapacity;
    std::optional<int> modelCapacity;
};

struct VolumeCapacity
{
    QString url;
    QString available; // file-style texts; "" when unreadable
    QString total;
};

class getDiskInfo : public QObject
{
    Q_OBJECT
public:
    // Runs every probe.
    explicit getDiskInfo(QObject *parent = nullptr);
    // Probes one controller class (controllers found by name).
    void getHardDriveInfoWithNameMatching(const QString &controllerName);

    static const QStringList &controllerNames();

    // Starts the system tools the constructor reads (diskutil for each disk, the NVMe and SATA
    // reports), so that they run beside the caller's other tools; the constructor then takes
    // their answers.
    static void startToolsEarly(EarlyToolRuns &runs);

    const QList<DiskRecord> &disks() const { return m_disks; }
    const QList<VolumeCapacity> &volumes() const { return m_volumes; }
    QString backupString() const { return m_backupString; }
    bool isSupportSMART() const { return m_isSupportSMART; }

    // The facts as per-disk lists, always aligned (one entry per disk). Without any disk the
    // model and serial lists hold one placeholder more than there are volumes, and ModelCapacity
    // holds the last volume's total-capacity text.
    QStringList hardDriveMountPath() const;
    QVariantList hardDriveCapacity() const; // per volume: [available, total]
    QStringList hardDriveModel() const;
    QStringList hardDriveSerialNumber() const;
    QStringList hardDriveMediumType() const;
    QStringList hardDriveBsdName() const;
    QVariantList ModelCapacity() const;
    QVariantList DiskUtilityCapacity() const; // 0 where diskutil gave no size

private:
    void readVolumes();
    void readSmartSupport();
    DiskRecord readDisk(platform::EntryId child, const QVariantMap &characteristics);

    QList<DiskRecord> m_disks;
    QList<VolumeCapacity> m_volumes;
    QString m_backupString;
    bool m_isSupportSMART = false;
};

// One whole, non-RAID medium.
struct DiskInfo
{
    QString name;
    QString devicePath; // the raw device, "/dev/rdisk0"
    quint64 blockSize = 0;
    quint64 size = 0;
    bool writable = false;
    QString icon; // "unchecked" when the medium names its icon bundle, else empty

    // {"name", "devicePath", "blockSize", "size", "writable", "icon"}, for the application state's
    // list of media.
    QVariantMap toVariantMap() const;

    // Every whole medium that is no RAID member. A failed look-up is logged and gives what was
    // found so far.
    static QList<DiskInfo> allDevices();
};
