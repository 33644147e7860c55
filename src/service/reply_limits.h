#pragma once
// The limits every reply from the maker's services and the trade-in partner is held to. A request's
// time limit is a deadline for the whole reply: Qt's own transfer time-out starts again with every
// byte, so an answer that trickles in a byte at a time would never end by it. And a reply body
// larger than kMaxBodyBytes is refused, whether its length is announced or only counted as it
// arrives. A reply stopped by either ends as an aborted reply; stopOf() tells which limit it met.
#include <QtGlobal>

class QNetworkReply;

namespace ReplyLimits {

inline constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

enum class Stop {
    None,
    Deadline, // the whole reply did not arrive within the time limit
    TooLarge, // the body is (or was announced as) larger than the limit
};

// Holds a reply that has just been sent to both limits. Call on the reply's own thread; the
// deadline runs from now.
void arm(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes = kMaxBodyBytes);

// Which limit stopped a reply (None for a reply not stopped by them).
Stop stopOf(const QNetworkReply *reply);
// The limits a reply was held to (0 before arm()).
int timeoutMsOf(const QNetworkReply *reply);
qint64 maxBodyBytesOf(const QNetworkReply *reply);

} // namespace ReplyLimits
