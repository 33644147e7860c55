#include "service/reply_limits.h"

#include <QNetworkReply>
#include <QTimer>

namespace ReplyLimits {

namespace {

constexpr const char *kStopProperty = "tessivReplyStop";
constexpr const char *kTimeoutProperty = "tessivReplyTimeoutMs";
constexpr const char *kMaxBytesProperty = "tessivReplyMaxBytes";

// The reason is kept even when the reply has just finished: a compressed body can come out of
// decompression whole, its size known only with the last progress report.
void stop(QNetworkReply *reply, Stop why)
{
    if (stopOf(reply) != Stop::None)
        return;
    reply->setProperty(kStopProperty, int(why));
    if (!reply->isFinished())
        reply->abort();
}

} // namespace

void arm(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes)
{
    reply->setProperty(kTimeoutProperty, timeoutMs);
    reply->setProperty(kMaxBytesProperty, maxBodyBytes);

    // A child of the reply: it goes with the reply and fires on the reply's thread.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { stop(reply, Stop::Deadline); });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(timeoutMs);

    // The announced length is refused before the body comes; a body without one is counted.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBodyBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            stop(reply, Stop::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBodyBytes](qint64 received, qint64 total) {
                         if (received > maxBodyBytes || total > maxBodyBytes)
                             stop(reply, Stop::TooLarge);
                     });
}

Stop stopOf(const QNetworkReply *reply)
{
    return Stop(reply->property(kStopProperty).toInt());
}

int timeoutMsOf(const QNetworkReply *reply)
{
    return reply->property(kTimeoutProperty).toInt();
}

qint64 maxBodyBytesOf(const QNetworkReply *reply)
{
    return reply->property(kMaxBytesProperty).toLongLong();
}

} // namespace ReplyLimits
