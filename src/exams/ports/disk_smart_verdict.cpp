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

Judgement judge(const QVariantList &diskSmart, bool smartSupported)
{
    Judgement judgement;
    if (!smartSupported || diskSmart.isEmpty())
        return judgement;

    bool anyHealthy = false;
    bool anyFault = false;
    QStringList statuses;
    for (const QVariant &entry : diskSmart) {
        const QVariantMap disk = entry.toMap();
        for (auto it = disk.begin(); it != disk.end(); ++it) {
            const QString status = it.value().toString();
            statuses.append(QStringLiteral("%1 S.M.A.R.T.:%2").arg(it.key(), status));
            if (status == QLatin1String("No Error"))
                anyHealthy = true;
            else if (!isUnknownStatus(status))
                anyFault = true;
        }
    }
    judgement.statusText = statuses.join(QLatin1String("; "));
    if (anyFault)
        judgement.verdict = Verdict::failed;
    else if (anyHealthy)
        judgement.verdict = Verdict::passed;
    return judgement;
}

} // namespace DiskSmartVerdict
