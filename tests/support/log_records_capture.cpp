/*
 * Reads back the shared log sender's queued records. It swaps in a delegate that agrees to send,
 * adds no API parameters and, instead of calling the API, keeps the parameter map it is handed.
 */
#include "log_records_capture.h"

#include "service/quenvo_log_sender.h"

namespace {

class CapturingDelegate : public YQLogSenderDelegate
{
public:
    bool yqLogSenderShouldStartSending(QuenvoLogSender *) override { return true; }
    QVariantMap yqLogSenderGetParameterForAPI(QuenvoLogSender *) override { return {}; }
    void yqLogSenderCallAPIWithParam(QuenvoLogSender *, const QVariantMap &param, const char *) override
    {
        // A later call replaces the earlier map, so only the last batch is kept.
        sent = param;
    }
    QVariantMap sent;
};

} // namespace

QList<LoggedRecord> drainLoggedRecords()
{
    QuenvoLogSender &sender = QuenvoLogSender::sharedInstance();
    CapturingDelegate delegate;
    sender.setDelegate(&delegate);
    sender.checkLogs();
    // The delegate lives on this stack frame, so the sender must be done with the batch and
    // detached from it before the function returns.
    sender.waitForBatchForTesting();
    sender.setDelegate(nullptr);
    sender.resetForTesting();
    QList<LoggedRecord> records;
    // Each DATA entry is a map holding MESSAGE and LEVEL. When no batch was sent, DATA is missing
    // and the list is empty.
    for (const QVariant &entry : delegate.sent.value(QStringLiteral("DATA")).toList()) {
        const QVariantMap record = entry.toMap();
        records.append({record.value(QStringLiteral("MESSAGE")).toString(), record.value(QStringLiteral("LEVEL")).toUInt()});
    }
    return records;
}

bool hasLoggedRecord(const QList<LoggedRecord> &records, const QString &prefix, uint level)
{
    // A record matches when its level is equal and its message starts with the prefix. An empty
    // prefix matches every record of that level.
    for (const LoggedRecord &record : records)
        if (record.level == level && record.message.startsWith(prefix))
            return true;
    return false;
}
