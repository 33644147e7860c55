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
#include <optional>

class QNetworkReply;
struct TransferFacts;

// The ways a request to the partner fails, as the operator is told of them.
enum class PartnerFailure {
    None,        // no failure (or none said)
    Unreachable, // no answer came: the connection could not be made or was lost
    TimedOut,    // no whole answer within the time limit
    ErrorStatus, // the partner's service answered with an error status (an outage or a fault, not a no)
    Refused,     // the partner answered no: a reply whose "result" turns the request down
    Unreadable,  // an answer came but is not what was asked for (not JSON, too large, fields missing)
};

struct PartnerReply
{
    bool ok = false;       // a 2xx status and a JSON object
    int status = 0;        // the HTTP status (0 when none arrived)
    QJsonObject object;    // the reply object when ok
    QString failure;       // what went wrong, for the log only
    PartnerFailure kind = PartnerFailure::None;
    QString partnerMessage; // the partner's own words with a refusal, as partnerText gives them (outside
                            // text: shown as plain text)

    // A reply that arrived whole but turns the request down, with the partner's message if it has one.
    static PartnerReply refused(const PartnerReply &arrived, const QString &why);
    // A reply that arrived whole but lacks what the page needs.
    static PartnerReply unreadable(int status, const QString &why);
    // A reply that arrived whole without the success the page needs: refused when its "result" is
    // a number other than the success 0 (with the partner's reason), unreadable otherwise.
    static PartnerReply notAccepted(const PartnerReply &arrived, const QString &why);
    // The kind the operator is told: a failure said as no kind counts as unreadable.
    PartnerFailure failureKind() const;
};

// Who answered a request, for the operator's words.
enum class PartnerSide { TradeInPartner, GradingService };

// The alert of a failed request: what happened, and what the operator can do (with the partner's
// own reason for a refusal).
struct PartnerFailureTexts
{
    QString message;
    QString informative;
};

namespace PartnerRequest {

// The URL loading system's default time-out, which the partner requests keep.
inline constexpr int kDefaultTimeoutMs = 60'000;

using ReplyHandler = std::function<void(const PartnerReply &reply)>;

// Judges a finished reply.
PartnerReply evaluate(QNetworkReply *reply);
// The one classifier of every partner request: what became of the transfer and the body that
// arrived give an accepted reply (a 2xx status and a JSON object) or the kind of failure.
PartnerReply classify(const TransferFacts &transfer, const QByteArray &body);
// The failure of the transfer itself (no answer, the time limit, the size limit, an error status
// with the partner's message from its body); nothing when a 2xx answer arrived whole.
std::optional<PartnerReply> transferFailure(const TransferFacts &transfer, const QByteArray &body);
// Judges a reply that arrived with an HTTP status: a 2xx status and a body that is a JSON object.
PartnerReply judge(int status, const QByteArray &body);
// The partner's own words as every alert and label shows them: one line (white space runs made
// one space), without control characters, cut between whole characters to at most
// kMaxMessageLength (an ellipsis ending a cut text), and set apart from our own text by a
// first-strong isolate (U+2068 ... U+2069), so that its direction, or a direction control in it,
// never turns the text around it. The isolate's own marks never come from the partner. Empty when
// nothing is left.
inline constexpr int kMaxMessageLength = 300;
QString partnerText(const QString &raw);
// "The reason given: <the partner's words>" in the operator's language; `partnerMessage` as
// partnerText gives it.
QString reasonText(const QString &partnerMessage);
// The partner's own message in a reply object ("message", or "MESSAGE" as the maker's services
// write it; a text), as partnerText gives it; empty when there is none.
QString partnerMessageOf(const QJsonObject &object);
// The operator's texts for a failed reply. `refusedMessageKey` names a more precise text for a
// refusal (empty: the general one).
PartnerFailureTexts failureTexts(const PartnerReply &reply, PartnerSide side = PartnerSide::TradeInPartner,
                                 const QString &refusedMessageKey = QString());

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
