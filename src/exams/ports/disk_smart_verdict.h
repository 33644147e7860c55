#pragma once
// The disk SMART exam's verdict from the SMART status of the disks: passed only when every disk
// with a known status reports "No Error", failed when any reports something else, not available
// when SMART is not supported or no status is known.
#include <QList>
#include <QString>
#include <QVariantList>

namespace DiskSmartVerdict {

enum class Verdict { passed, failed, notAvailable };

// How one disk's status counts: "No Error" is healthy, a text the reader gives when it learned
// nothing is unknown, any other status is a fault.
enum class Health { healthy, fault, unknown };

struct DiskStatus
{
    QString name;
    QString status;
    Health health = Health::unknown;
};

// Every disk of the list with its status, in the list's order.
QList<DiskStatus> diskStatuses(const QVariantList &diskSmart);

struct Judgement
{
    Verdict verdict = Verdict::notAvailable;
    // "<disk> S.M.A.R.T.:<status>" of every disk, in the list's order and joined by "; ", so that
    // a failing disk shows why; "" without SMART support or disks.
    QString statusText;
};

// `diskSmart`: one-entry maps {BSD name: status text}, as the SMART reader leaves them.
Judgement judge(const QVariantList &diskSmart, bool smartSupported);

} // namespace DiskSmartVerdict
