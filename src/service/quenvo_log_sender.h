#pragma once
// The program's one log: every subsystem hands it lines with a level (0 trace, 1 information,
// 2 notable events, 3 errors, 4 SMC fan readers). Each line is copied into the application
// delegate's recent-messages list, and once a second the lines collected since the last upload go
// to the maker's log endpoint as one batch, through the delegate. A tick on the main thread only
// takes the pending lines; the batch and the upload body are built on a thread of the queue's own,
// which also hands the body to the delegate and hosts the upload itself (the HTTP client, its TLS
// handshake, the transfer and the reading of the answer), so a busy log costs the main thread next
// to nothing. Only the reply comes back to the main thread.
// The endpoint refuses bodies above kMaxBodyBytes, so a batch that would not fit goes out in
// parts, one after the other, each as large as the limit allows; a part the service accepted is
// never sent again.
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <functional>
#include <memory>

class QuenvoLogSender;
class SeamTimer;

// What the log queue asks of its delegate (the application delegate in the program).
class YQLogSenderDelegate
{
public:
    virtual ~YQLogSenderDelegate() = default;
    // Whether uploads may start (the machine is identified).
    virtual bool yqLogSenderShouldStartSending(QuenvoLogSender *sender) = 0;
    // The fixed part of the upload body.
    virtual QVariantMap yqLogSenderGetParameterForAPI(QuenvoLogSender *sender) = 0;
    // Sends the body; the reply must reach `method` of the sender (sendLogDidReply) on the main
    // thread. Called on the queue's own thread, which runs an event loop and keeps the requests
    // started on it (CustomAPI::keepRequestsOnThisThread).
    virtual void yqLogSenderCallAPIWithParam(QuenvoLogSender *sender, const QVariantMap &param,
                                             const char *method) = 0;
};

class QuenvoLogSender : public QObject
{
    Q_OBJECT
public:
    // Pending lines kept at most while uploads cannot go out (no delegate, or the last tick found
    // uploads not allowed); the oldest go first. While uploads go out every line is kept.
    static constexpr int kMaxPendingLines = 10'000;
    // The largest upload body (compact JSON) the log endpoint accepts.
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

    static QuenvoLogSender &sharedInstance();

    void addLog(const QString &message);
    void addLog(const QString &message, const QDateTime &date);
    void addLog(const QString &message, uint level);
    void addLog(const QString &message, const QDateTime &date, uint level);

    void start(); // the repeating 1-second tick (timer seam)
    void stop();
    bool isChecking() const { return m_isChecking; }
    void removeAllLogs();
    void setDelegate(YQLogSenderDelegate *delegate);
    YQLogSenderDelegate *delegate() const { return m_delegate; }
    QString uuid() const;
    QString logStateMessage() const;

    // One tick: takes the pending lines; the queue's thread then adds them to the batch and hands
    // the body to the delegate.
    void checkLogs();
    // The reply to the part of the batch that is out (main thread). After an accepted part the
    // next part goes out at once; the batch is done when its last part is accepted.
    Q_INVOKABLE void sendLogDidReply(const QVariant &reply);

    // Lines queued and not yet moved into a batch; records of the batch not yet accepted.
    QStringList pendingLogs() const;
    QVariantList sendingData() const;
    bool isSending() const { return m_isSending; }
    qint64 numberOfAddedLogs() const;
    qint64 numberOfSentLogs() const;
    qint64 numberOfAbandonedLogs() const;
    qint64 numberOfDroppedLogs() const; // pending lines dropped by the cap

    // Tests: waits until the batch (or part) last started has been handed to the delegate.
    void waitForBatchForTesting();
    // Tests: back to the state after creation (stopped, empty, no delegate, new UUID next tick).
    void resetForTesting();

private:
    QuenvoLogSender();
    ~QuenvoLogSender() override;
    void tick();
    // Queues a task on the queue's thread (started on first use); tasks run in the order given.
    void runOnWorker(std::function<void()> task);
    // Ends the queue's thread; uploads still out go unanswered, as at the end of the run.
    void stopWorker();
    // On the queue's thread: the records of the taken lines join the batch; the body goes out.
    void buildAndSend(const QStringList &lines, const QList<QDateTime> &dates,
                      const QList<uint> &levels, QVariantMap body, YQLogSenderDelegate *delegate);
    // On the queue's thread: the oldest records of the batch that fit in one body go out.
    void sendNextPart(QVariantMap body, YQLogSenderDelegate *delegate);
    // Lets the queue's thread free a finished batch (10,000 records take a while to free).
    void releaseOffMainThread(QVariantList batch);

    mutable QMutex m_lock;
    QStringList m_logs;
    QList<QDateTime> m_logDates;
    QList<uint> m_logLevels;
    QVariantList m_sendingData;
    QList<qsizetype> m_sendingBytes; // each record's size in the body, beside m_sendingData
    qsizetype m_partSize = 0;        // records of m_sendingData in the body that is out
    // Records at the front of m_sendingData the service has accepted; the queue's thread takes
    // them out before the next part. They are not part of the batch any more.
    qsizetype m_acceptedRecords = 0;
    QVariantMap m_partBody;          // the body's fixed part, for the next part of the batch
    SeamTimer *m_logTimer = nullptr;
    bool m_isSending = false;
    bool m_isChecking = false;
    bool m_uploadsHeld = true; // uploads cannot go out: the pending lines are capped
    YQLogSenderDelegate *m_delegate = nullptr;
    QString m_uuid;
    QDateTime m_sendingDate;

    qint64 m_numberOfAddedLogs = 0;
    qint64 m_numberOfSentLogs = 0;
    qint64 m_numberOfAbandonedLogs = 0;
    qint64 m_numberOfDroppedLogs = 0;
    qint64 m_numberOfSendingTimes = 0;
    qint64 m_numberOfFailedSendingTimes = 0;
    qint64 m_numberOfAbandonedSendingTimes = 0;
    qint64 m_numberOfSucceededSendingTimes = 0;
    double m_consumingTime = 0;
    double m_consumingTimeOfFailure = 0;
    double m_consumingTimeOfSuccess = 0;
    bool m_everOverCounted = false;
    // The queue's thread, with an event loop; tasks are queued calls on m_workerContext.
    QThread m_worker;
    std::unique_ptr<QObject> m_workerContext;
};
