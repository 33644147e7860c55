#pragma once
// The disk SMART exam's verdict from the SMART status of the disks: passed only when every disk
// with a known status reports "No Error", failed when any reports something else, not available
// when SMART is not supported or no status is known.
#include <QString>
#include <QVariantList>

namespace DiskSmartVerdict {

enum class Verdict { passed, failed, notAvailable };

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
