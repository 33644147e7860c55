/*
 * Buffers log lines from any thread and uploads them in batches through a delegate that performs
 * the request. addLog redacts each line and appends it under m_lock. A one-second timer runs
 * checkLogs, which, if the delegate agrees, takes every pending line and hands them to a worker
 * thread. There buildAndSend turns them into sized records, and sendNextPart sends as many as fit
 * one body. sendLogDidReply counts the accepted records and queues the next part, or drops the
 * batch after repeated failures. m_isSending stays set from checkLogs until the batch's last
 * reply.
 */
#include "service/quenvo_log_sender.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/log_redaction.h"

namespace {
// Failed replies in a row, shared by the class.
int g_failuresInARow = 0;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The size of an object in the upload body, which the request layer writes as compact JSON.
qsizetype compactJsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

bool modalAlertHoldsMainThread()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    // Only application-modal windows count; a window-modal dialog leaves the ticks running.
    return modal && modal->windowModality() == Qt::ApplicationModal;
}
} // namespace

QuenvoLogSender::QuenvoLogSender() : m_workerContext(std::make_unique<QObject>())
{
    m_worker.setObjectName(QStringLiteral("Log queue"));
    // Queued calls on this object run on the queue's thread, which is how runOnWorker reaches it.
    // The started signal is connected directly so keepRequestsOnThisThread runs on the new thread
    // itself, before any queued task.
    m_workerContext->moveToThread(&m_worker);
    // The uploads started on the queue's thread keep their HTTP clients there.
    connect(&m_worker, &QThread::started, &m_worker, [] { CustomAPI::keepRequestsOnThisThread(); },
            Qt::DirectConnection);
}

QuenvoLogSender::~QuenvoLogSender()
{
    // The thread is joined before the QThread member is destroyed, since destroying a running
    // QThread ends the program.
    stopWorker();
}

void QuenvoLogSender::runOnWorker(std::function<void()> task)
{
    // The thread starts lazily with the first task.
    if (!m_worker.isRunning()) {
        m_worker.start();
        // The thread ends with the application object, before the rest of Qt goes.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { sharedInstance().stopWorker(); });
    }
    // Tasks run one at a time, in posting order, on the queue's thread.
    QMetaObject::invokeMethod(m_workerContext.get(), std::move(task), Qt::QueuedConnection);
}

void QuenvoLogSender::stopWorker()
{
    if (!m_worker.isRunning())
        return;
    // quit ends the thread's event loop and wait blocks the caller until the thread has finished.
    m_worker.quit();
    m_worker.wait();
}

QuenvoLogSender &QuenvoLogSender::sharedInstance()
{
    // Function-local static: made once, thread-safe.
    static QuenvoLogSender instance;
    return instance;
}

void QuenvoLogSender::addLog(const QString &message)
{
    addLog(message, TimeSeam::now(), 0);
}

void QuenvoLogSender::addLog(const QString &message, const QDateTime &date)
{
    addLog(message, date, 0);
}

void QuenvoLogSender::addLog(const QString &message, uint level)
{
    addLog(message, TimeSeam::now(), level);
}

void QuenvoLogSender::addLog(const QString &message, const QDateTime &date, uint level)
{
    // Redaction comes first, so only redacted text is queued or passed to the app delegate.
    const QString line = redactSecrets(message);
    {
        QMutexLocker lock(&m_lock);
        m_logs.append(line);
        m_logDates.append(date);
        m_logLevels.append(level);
        ++m_numberOfAddedLogs;
        // The queue is capped only while uploads are held, and the oldest lines go first. With a
        // cap of N and N+1 lines, one line is removed and m_numberOfDroppedLogs rises by one,
        // while m_numberOfAddedLogs still counts that line.
        if (m_uploadsHeld && m_logs.size() > kMaxPendingLines) {
            const qsizetype excess = m_logs.size() - kMaxPendingLines;
            m_logs.remove(0, excess);
            m_logDates.remove(0, excess);
            m_logLevels.remove(0, excess);
            m_numberOfDroppedLogs += excess;
        }
    }
    if (AppDelegate *app = AppDelegate::shared())
        app->addCustomMessage(line);
}

void QuenvoLogSender::start()
{
    // Calling start again is allowed: any running timer stops first, and the timer is created
    // once, owned by this object.
    stop();
    m_isChecking = true;
    if (!m_logTimer) {
        m_logTimer = new SeamTimer(this);
        connect(m_logTimer, &SeamTimer::timeout, this, &QuenvoLogSender::tick);
    }
    m_logTimer->start(1000);
}

void QuenvoLogSender::stop()
{
    if (m_logTimer)
        m_logTimer->stop();
    m_isChecking = false;
}

void QuenvoLogSender::tick()
{
    // Like a timer in the run loop's default mode: no tick while an application-modal alert
    // holds the main thread.
    if (modalAlertHoldsMainThread())
        return;
    checkLogs();
}

void QuenvoLogSender::removeAllLogs()
{
    // Drops only the pending lines; a batch already taken for sending and every counter stay as
    // they are.
    QMutexLocker lock(&m_lock);
    m_logs.clear();
    m_logDates.clear();
    m_logLevels.clear();
}

void QuenvoLogSender::setDelegate(YQLogSenderDelegate *delegate)
{
    QMutexLocker lock(&m_lock);
    m_delegate = delegate;
    // No delegate means uploads are held, which turns on the cap in addLog.
    m_uploadsHeld = delegate == nullptr;
}

QString QuenvoLogSender::uuid() const
{
    QMutexLocker lock(&m_lock);
    return m_uuid;
}

void QuenvoLogSender::checkLogs()
{
    // A tick during an upload does nothing; the flag is cleared only by the early returns below or
    // by the batch's last reply.
    if (m_isSending)
        return;
    m_isSending = true;
    QStringList lines;
    QList<QDateTime> dates;
    QList<uint> levels;
    YQLogSenderDelegate *delegate = nullptr;
    QString uuid;
    {
        QMutexLocker lock(&m_lock);
        if (m_uuid.isEmpty())
            m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // There is nothing to do when no line is pending and every record has been accepted. After
        // a failed part, the unaccepted records remain and are retried from here with any new
        // lines appended.
        if (m_logs.isEmpty() && m_sendingData.size() == m_acceptedRecords) {
            m_isSending = false;
            return;
        }
        // Without a delegate the batch could never be handed over: keep the lines pending (capped).
        if (!m_delegate || !m_delegate->yqLogSenderShouldStartSending(this)) {
            m_uploadsHeld = true;
            m_isSending = false;
            return;
        }
        m_uploadsHeld = false;
        // The pending lines, oldest first, as they are: taking them is a swap.
        lines.swap(m_logs);
        dates.swap(m_logDates);
        levels.swap(m_logLevels);
        delegate = m_delegate;
        uuid = m_uuid;
        // The start time of the first part, used for the reply's elapsed seconds.
        m_sendingDate = TimeSeam::now();
    }
    // The delegate builds the base parameters outside the lock.
    QVariantMap body = delegate->yqLogSenderGetParameterForAPI(this);
    body.insert(QStringLiteral("UUID"), uuid);
    // The task, with the lines it holds, is freed on the queue's thread too.
    runOnWorker([this, lines = std::move(lines), dates = std::move(dates),
                 levels = std::move(levels), body = std::move(body), delegate]() mutable {
        buildAndSend(lines, dates, levels, std::move(body), delegate);
    });
}

void QuenvoLogSender::buildAndSend(const QStringList &lines, const QList<QDateTime> &dates,
                                   const QList<uint> &levels, QVariantMap body,
                                   YQLogSenderDelegate *delegate)
{
    QVariantList records;
    QList<qsizetype> sizes;
    records.reserve(lines.size());
    sizes.reserve(lines.size());
    // sizes runs parallel to records, one measured byte count per record, and sendNextPart uses it
    // to split the batch.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString time = dates.at(i).toString(kDateFormat);
        sizes.append(compactJsonBytes(QJsonObject{{QStringLiteral("TIME"), time},
                                                  {QStringLiteral("MESSAGE"), lines.at(i)},
                                                  {QStringLiteral("LEVEL"), double(levels.at(i))}}));
        records.append(QVariantMap{
            {QStringLiteral("TIME"), time},
            {QStringLiteral("MESSAGE"), lines.at(i)},
            {QStringLiteral("LEVEL"), levels.at(i)},
        });
    }
    {
        QMutexLocker lock(&m_lock);
        // New records go after any left from an earlier failed part, so the retried records go
        // first.
        m_sendingData.append(std::move(records));
        m_sendingBytes.append(std::move(sizes));
    }
    sendNextPart(std::move(body), delegate);
}

void QuenvoLogSender::sendNextPart(QVariantMap body, YQLogSenderDelegate *delegate)
{
    // The body without records, then each record and the comma before it.
    body.insert(QStringLiteral("DATA"), QVariantList());
    // bytes starts at the body with an empty DATA array, and each record adds its size plus one
    // for the comma. Were kMaxBodyBytes 100, with a 40-byte empty body and two 30-byte records:
    // the first makes 70, the second would make 101, so the part holds one record.
    qsizetype bytes = compactJsonBytes(QJsonObject::fromVariantMap(body));
    QVariantList part;
    {
        QMutexLocker lock(&m_lock);
        // The records accepted since the last part leave the batch here, off the main thread.
        m_sendingData.remove(0, m_acceptedRecords);
        m_sendingBytes.remove(0, m_acceptedRecords);
        m_acceptedRecords = 0;
        // The body without records, kept so the next part can reuse it.
        m_partBody = body;
        qsizetype count = 0;
        for (; count < m_sendingBytes.size(); ++count) {
            const qsizetype more = m_sendingBytes.at(count) + (count > 0 ? 1 : 0);
            // A record too large for any body still goes out alone (and is refused).
            if (count > 0 && bytes + more > kMaxBodyBytes)
                break;
            bytes += more;
        }
        // Tells the reply how many records this part carried.
        m_partSize = count;
        part = m_sendingData.mid(0, count);
    }
    body.insert(QStringLiteral("DATA"), std::move(part));
    // The reply comes back to this object's sendLogDidReply; the call itself is made from the
    // queue's thread.
    delegate->yqLogSenderCallAPIWithParam(this, body, "sendLogDidReply");
}

void QuenvoLogSender::releaseOffMainThread(QVariantList batch)
{
    if (batch.isEmpty())
        return;
    // Assigning an empty list frees the records on the queue's thread; an empty batch does not
    // even start the thread.
    runOnWorker([batch = std::move(batch)]() mutable { batch = QVariantList(); });
}

// Blocks the caller, which must not be the queue's thread itself, until every earlier task has
// run; it does nothing if the thread is not running.
void QuenvoLogSender::waitForBatchForTesting()
{
    // The tasks run in order: once an empty one has run, every earlier one has.
    if (m_worker.isRunning())
        QMetaObject::invokeMethod(m_workerContext.get(), [] {}, Qt::BlockingQueuedConnection);
}

void QuenvoLogSender::sendLogDidReply(const QVariant &reply)
{
    QVariantList finished;
    QVariantMap nextPart;
    {
        QMutexLocker lock(&m_lock);
        // Elapsed seconds for this part since it was sent, or 0 when there is no start time.
        const double seconds = m_sendingDate.isValid()
            ? m_sendingDate.msecsTo(TimeSeam::now()) / 1000.0
            : 0.0;
        m_consumingTime += seconds;
        ++m_numberOfSendingTimes;
        const bool success = ApiError::succeeded(reply);
        if (success) {
            g_failuresInARow = 0;
            ++m_numberOfSucceededSendingTimes;
            m_consumingTimeOfSuccess += seconds;
            // unsent counts the records not yet accepted. With 10 unsent and a part of 4, accepted
            // is 4 and m_acceptedRecords rises by 4, so the next part starts at the fifth record.
            const qsizetype unsent = m_sendingData.size() - m_acceptedRecords;
            const qsizetype accepted = std::min(m_partSize, unsent);
            m_numberOfSentLogs += accepted;
            if (accepted == unsent) {
                // When all are accepted, the whole list leaves in one swap and is freed off the
                // main thread below.
                finished.swap(m_sendingData);
                m_sendingBytes.clear();
                m_acceptedRecords = 0;
            } else {
                // Taking thousands of records out of the list costs; the queue's thread does it
                // before the next part.
                m_acceptedRecords += accepted;
            }
            // Without a delegate no next part is scheduled: m_isSending clears and the rest waits
            // for a later tick.
            if (accepted < unsent && m_delegate) {
                nextPart = m_partBody;
                m_sendingDate = TimeSeam::now();
            }
        } else {
            // before counts the failures ahead of this one. The first and second failures in a row
            // leave the records for a retry at the next tick; the third abandons them. The count
            // grows until a success, so each further failure abandons at once.
            const int before = g_failuresInARow++;
            ++m_numberOfFailedSendingTimes;
            m_consumingTimeOfFailure += seconds;
            if (before >= 2) {
                ++m_numberOfAbandonedSendingTimes;
                m_numberOfAbandonedLogs += m_sendingData.size() - m_acceptedRecords;
                finished.swap(m_sendingData);
                m_sendingBytes.clear();
                m_acceptedRecords = 0;
            }
        }
        m_partSize = 0;
    }
    releaseOffMainThread(std::move(finished));
    if (!nextPart.isEmpty()) {
        // The rest of the batch: the next part goes out now, not at the next tick.
        runOnWorker([this, body = std::move(nextPart), delegate = m_delegate]() mutable {
            sendNextPart(std::move(body), delegate);
        });
        return;
    }
    m_isSending = false;
}

QString QuenvoLogSender::logStateMessage() const
{
    QMutexLocker lock(&m_lock);
    const auto average = [](double total, qint64 count) {
        // An average over a zero count is NaN.
        return count == 0 ? std::nan("") : total / static_cast<double>(count);
    };
    QString text = QString::asprintf(
        "Log state: %lld/%lld/%lld, API: %lld/%lld/%lld/%lld, AT: %.1f/%.1f/%.1f",
        m_numberOfAddedLogs, m_numberOfSentLogs, m_numberOfAbandonedLogs,
        m_numberOfFailedSendingTimes, m_numberOfAbandonedSendingTimes,
        m_numberOfSucceededSendingTimes, m_numberOfSendingTimes,
        average(m_consumingTimeOfFailure, m_numberOfFailedSendingTimes),
        average(m_consumingTimeOfSuccess, m_numberOfSucceededSendingTimes),
        average(m_consumingTime, m_numberOfSendingTimes));
    auto *self = const_cast<QuenvoLogSender *>(this);
    // The marker is sticky: once sent plus abandoned lines have exceeded added lines, later
    // messages carry " (ILBx)" even when the sums agree again. The const_cast sets that flag,
    // under the lock, from this const method.
    if (m_numberOfSentLogs + m_numberOfAbandonedLogs > m_numberOfAddedLogs) {
        self->m_everOverCounted = true;
        text += QStringLiteral(" (ILB)");
    } else if (m_everOverCounted) {
        text += QStringLiteral(" (ILBx)");
    }
    return text;
}

QStringList QuenvoLogSender::pendingLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_logs;
}

QVariantList QuenvoLogSender::sendingData() const
{
    QMutexLocker lock(&m_lock);
    // Only the records not yet accepted.
    return m_sendingData.mid(m_acceptedRecords);
}

qint64 QuenvoLogSender::numberOfAddedLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_numberOfAddedLogs;
}

qint64 QuenvoLogSender::numberOfSentLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_numberOfSentLogs;
}

qint64 QuenvoLogSender::numberOfAbandonedLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_numberOfAbandonedLogs;
}

qint64 QuenvoLogSender::numberOfDroppedLogs() const
{
    QMutexLocker lock(&m_lock);
    return m_numberOfDroppedLogs;
}

void QuenvoLogSender::resetForTesting()
{
    stop();
    // Every task queued so far finishes before the state is cleared.
    waitForBatchForTesting();
    QMutexLocker lock(&m_lock);
    m_logs.clear();
    m_logDates.clear();
    m_logLevels.clear();
    m_sendingData.clear();
    m_sendingBytes.clear();
    m_acceptedRecords = 0;
    m_partSize = 0;
    m_partBody.clear();
    m_isSending = false;
    m_delegate = nullptr;
    // Back to the no-delegate state, with uploads held and the cap in force.
    m_uploadsHeld = true;
    m_uuid.clear();
    m_numberOfAddedLogs = m_numberOfSentLogs = m_numberOfAbandonedLogs = 0;
    m_numberOfDroppedLogs = m_numberOfSendingTimes = m_numberOfFailedSendingTimes = 0;
    m_numberOfAbandonedSendingTimes = m_numberOfSucceededSendingTimes = 0;
    m_consumingTime = m_consumingTimeOfFailure = m_consumingTimeOfSuccess = 0;
    m_everOverCounted = false;
    g_failuresInARow = 0;
}
