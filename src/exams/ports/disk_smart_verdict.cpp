/*
 * Turns the SMART reader's list into per-disk health and one verdict. diskStatuses flattens every
 * key of every map into a DiskStatus. judge builds the joined status text from those statuses and
 * lets any fault outweigh any healthy disk; when no disk is healthy or faulty, the verdict stays
 * notAvailable.
 */
#include "exams/ports/disk_smart_verdict.h"

#include <QVariantMap>

namespace DiskSmartVerdict {

namespace {

// Texts the SMART reader gives when it could not learn a disk's status.
bool isUnknownStatus(const QString &status)
{
    return status.isEmpty() || status == QLatin1String("unknown") || status == QLatin1String("<unknown>");
}

} // namespace

QList<DiskStatus> diskStatuses(const QVariantList &diskSmart)
{
    QList<DiskStatus> disks;
    for (const QVariant &entry : diskSmart) {
        const QVariantMap disk = entry.toMap();
        for (auto it = disk.begin(); it != disk.end(); ++it) {
            // Starts as a fault, so any text other than the exact, case-sensitive "No Error" or an
            // unknown marker fails the disk.
            DiskStatus one{it.key(), it.value().toString(), Health::fault};
            if (one.status == QLatin1String("No Error"))
                one.health = Health::healthy;
            else if (isUnknownStatus(one.status))
                one.health = Health::unknown;
            disks.append(one);
        }
    }
    return disks;
}

Judgement judge(const QVariantList &diskSmart, bool smartSupported)
{
    Judgement judgement;
    // Returns notAvailable with an empty statusText.
    if (!smartSupported || diskSmart.isEmpty())
        return judgement;

    bool anyHealthy = false;
    bool anyFault = false;
    QStringList statuses;
    for (const DiskStatus &disk : diskStatuses(diskSmart)) {
        statuses.append(QStringLiteral("%1 S.M.A.R.T.:%2").arg(disk.name, disk.status));
        anyHealthy = anyHealthy || disk.health == Health::healthy;
        anyFault = anyFault || disk.health == Health::fault;
    }
    judgement.statusText = statuses.join(QLatin1String("; "));
    // Example: "No Error" plus "unknown" passes; "No Error" plus "Failing" fails; only unknowns
    // stay notAvailable, though statusText is still filled.
    if (anyFault)
        judgement.verdict = Verdict::failed;
    else if (anyHealthy)
        judgement.verdict = Verdict::passed;
    return judgement;
}

} // namespace DiskSmartVerdict
