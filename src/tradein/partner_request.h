#pragma once
// The request envelope of the trade-in partners: a JSON object posted over HTTPS (pretty-printed,
// UTF-8, "Content-Type" and "Accept" "application/json") with the program's verified TLS, and a
// reply that counts only with a 2xx status and a JSON object. The time limit is a deadline for the
// whole reply, and a reply body above ReplyLimits::kMaxBodyBytes is refused. The reply reaches the
// caller on the main thread in the context object's lifetime; nothing is retried.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkReply;

struct PartnerReply
{
    bool ok = false;       // a 2xx status and a JSON object
    int status = 0;        // the HTTP status (0 when none arrived)
    QJsonObject object;    // the reply object when ok
    QString failure;       // what went wrong, in the operator's words, for the log and the message
};

namespace PartnerRequest {

// The URL loading system's default time-out, which the partner requests keep.
inline constexpr int kDefaultTimeoutMs = 60'000;

using ReplyHandler = std::function<void(const PartnerReply &reply)>;

// Judges a finished reply.
PartnerReply evaluate(QNetworkReply *reply);
// Judges a reply that arrived with an HTTP status: a 2xx status and a body that is a JSON object.
PartnerReply judge(int status, const QByteArray &body);

// Posts `body` to `url`; `done` runs once with the judged reply (not at all when `context` is
// destroyed first). Returns at once.
void postJson(const QUrl &url, const QJsonObject &body, QObject *context, ReplyHandler done,
              int timeoutMs = kDefaultTimeoutMs);

// Posts a form-encoded body; `done` gets the finished reply itself (deleted after `done`).
void postForm(const QUrl &url, const QByteArray &formBody, QObject *context,
              std::function<void(QNetworkReply *reply)> done, int timeoutMs = kDefaultTimeoutMs);

// Addresses on the partner's API host, its vendor portal and the maker's regional host.
QUrl apiUrl(const QString &path);
QUrl portalUrl(const QString &path);
QUrl regionalUrl(const QString &path);

} // namespace PartnerRequest
