/*
 * Sends requests to the trade-in partners and turns each finished transfer into a PartnerReply,
 * and a failed one into the operator's texts. postJson and postForm build a request with the
 * service's TLS settings and a redirect policy that never drops from HTTPS to HTTP. send then
 * starts it on a client owned by the context, arms the deadline and size limit, and deletes the
 * reply and the client after the handler runs. A JSON reply goes through evaluate and classify:
 * transferFailure catches limit stops, error statuses and network errors first, and judge accepts
 * only a 2xx body that is a JSON object. Every partner message passes through partnerText before
 * an alert shows it.
 */
#include "tradein/partner_request.h"

#include "app/custom_util.h"
#include "app/text_characters.h"
#include "service/api_error.h"
#include "service/reply_limits.h"
#include "service/requests_under_way.h"
#include "service/service_config.h"
#include "tradein/partner_config.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

PartnerReply PartnerReply::refused(const PartnerReply &arrived, const QString &why)
{
    // The arrived status is kept. `ok` stays false, and the message comes from the arrived object,
    // so a refusal carries the partner's own reason.
    PartnerReply out;
    out.status = arrived.status;
    out.failure = why;
    out.kind = PartnerFailure::Refused;
    out.partnerMessage = PartnerRequest::partnerMessageOf(arrived.object);
    return out;
}

PartnerReply PartnerReply::unreadable(int status, const QString &why)
{
    // No partner message is taken here, and `why` reaches the log only.
    PartnerReply out;
    out.status = status;
    out.failure = why;
    out.kind = PartnerFailure::Unreadable;
    return out;
}

PartnerReply PartnerReply::notAccepted(const PartnerReply &arrived, const QString &why)
{
    const QJsonValue result = arrived.object.value(QStringLiteral("result"));
    // Only a number other than 0 counts as a refusal. {"result": 3} is refused, while {"result":
    // 0}, {"result": "3"} and a missing "result" are unreadable.
    return result.isDouble() && result.toDouble() != 0 ? refused(arrived, why) : unreadable(arrived.status, why);
}

PartnerFailure PartnerReply::failureKind() const
{
    if (ok)
        return PartnerFailure::None;
    // A reply left with ok false and kind None, such as a default one, is told as unreadable
    // rather than as no failure.
    return kind == PartnerFailure::None ? PartnerFailure::Unreadable : kind;
}

namespace PartnerRequest {
namespace {

QNetworkRequest makeRequest(const QUrl &url, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// A client of its own for each request, owned by the context so that it goes with it. The time
// limit is a deadline for the whole reply, and the reply's size is limited.
void send(QObject *context, int timeoutMs, const std::function<QNetworkReply *(QNetworkAccessManager &)> &start,
          std::function<void(QNetworkReply *)> finished)
{
    QNetworkAccessManager *manager = RequestsUnderWay::newClient(context);
    QNetworkReply *reply = start(*manager);
    // The limits are armed before the finish handler is attached, so a deadline or size stop ends
    // in the same handler as a normal finish.
    ReplyLimits::arm(reply, timeoutMs);
    // The reply and the client are deleted only after `finished` has run and control is back in
    // the event loop, so the handler may still read the reply.
    RequestsUnderWay::whenFinished(reply, manager, [manager, reply, finished = std::move(finished)] {
        finished(reply);
        reply->deleteLater();
        manager->deleteLater();
    });
}

} // namespace

PartnerReply evaluate(QNetworkReply *reply)
{
    // The transfer facts are taken before the body is read, and the whole body is read at once
    // because the reply has finished.
    return classify(TransferFacts::of(reply), reply->readAll());
}

PartnerReply classify(const TransferFacts &transfer, const QByteArray &body)
{
    // A failed transfer decides the result before the body is judged as a success.
    if (std::optional<PartnerReply> failed = transferFailure(transfer, body))
        return *failed;
    return judge(transfer.httpStatus, body);
}

std::optional<PartnerReply> transferFailure(const TransferFacts &transfer, const QByteArray &body)
{
    // The log keeps the technical account; the operator hears only the kind.
    PartnerReply out;
    out.status = transfer.httpStatus;
    // The technical text is set before the switch so that every failure path below carries it.
    out.failure = ApiError::transferFailureText(transfer);
    switch (transfer.stop) {
    case ReplyLimits::Stop::Deadline:
        out.kind = PartnerFailure::TimedOut;
        return out;
    case ReplyLimits::Stop::TooLarge:
        // A size stop means an answer came but cannot be used, so it is told as unreadable rather
        // than unreachable.
        out.kind = PartnerFailure::Unreadable;
        return out;
    case ReplyLimits::Stop::None:
        break;
    }
    // Status 0 means no HTTP answer arrived, so the network error decides. For 503, judge gives
    // ErrorStatus with the body's message, and its "HTTP status 503" text is replaced by the
    // transfer's fuller account.
    if (transfer.httpStatus != 0 && (transfer.httpStatus < 200 || transfer.httpStatus > 299)) {
        PartnerReply failed = judge(transfer.httpStatus, body);
        failed.failure = out.failure;
        return failed;
    }
    switch (transfer.networkError) {
    case QNetworkReply::NoError:
        return std::nullopt;
    case QNetworkReply::TimeoutError:
    // A cancelled reply is told to the operator as a time-out, like a network time-out.
    case QNetworkReply::OperationCanceledError:
        out.kind = PartnerFailure::TimedOut;
        return out;
    default:
        out.kind = PartnerFailure::Unreachable;
        return out;
    }
}

PartnerReply judge(int status, const QByteArray &body)
{
    PartnerReply out;
    out.status = status;
    if (status < 200 || status > 299) {
        // An error status says the service failed (busy, down, a fault); its body may say why.
        out.failure = QStringLiteral("HTTP status %1").arg(status);
        out.kind = PartnerFailure::ErrorStatus;
        // A body that is not JSON gives an empty object, so the partner message is then empty.
        out.partnerMessage = partnerMessageOf(QJsonDocument::fromJson(body).object());
        return out;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (!document.isObject()) {
        // A null document means parsing failed. Valid JSON that is not an object, such as "[1,2]",
        // gets the second text.
        out.failure = document.isNull() ? QStringLiteral("the reply is not JSON: %1").arg(error.errorString())
                                        : QStringLiteral("the reply is not a JSON object");
        out.kind = PartnerFailure::Unreadable;
        return out;
    }
    out.ok = true;
    out.object = document.object();
    return out;
}

QString partnerText(const QString &raw)
{
    constexpr QChar kFirstStrongIsolate(0x2068);
    constexpr QChar kPopDirectionalIsolate(0x2069);
    // Line breaks and tabs become spaces; other control characters (bell, escape, C1 controls) go.
    // The isolate marks go too: one of them inside would end or unbalance ours.
    QString kept;
    kept.reserve(raw.size());
    for (const QChar c : raw) {
        // Every white-space character, line breaks and tabs included, becomes one space here, and
        // simplified() then merges the runs.
        if (c.isSpace())
            kept += u' ';
        else if (c.category() != QChar::Other_Control && (c.unicode() < 0x2066 || c.unicode() > 0x2069))
            kept += c;
    }
    // simplified() also trims both ends, so a message of only spaces and control characters ends
    // empty and gets no isolate marks.
    QString text = kept.simplified();
    if (text.isEmpty())
        return text;
    // For a 350-character text, fittingLength keeps at most 299 characters. After trimming, the
    // ellipsis brings it to at most 300, before the two isolate marks are added.
    if (text.size() > kMaxMessageLength) {
        // The last boundary between whole characters (a surrogate pair, a letter with its marks,
        // an emoji sequence) that leaves room for the ellipsis.
        text = text.left(TextCharacters::fittingLength(text, kMaxMessageLength - 1)).trimmed() + QChar(0x2026);
    }
    // The marks are added after the cut, so a cut never removes the closing mark.
    return kFirstStrongIsolate + text + kPopDirectionalIsolate;
}

QString partnerMessageOf(const QJsonObject &object)
{
    QJsonValue value = object.value(QStringLiteral("message"));
    // "message" wins. "MESSAGE" is read only when "message" is absent or not a string.
    if (!value.isString())
        value = object.value(QStringLiteral("MESSAGE"));
    return value.isString() ? partnerText(value.toString()) : QString();
}

QString reasonText(const QString &partnerMessage)
{
    // The localized text's %1 placeholder takes the partner message.
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_PARTNER_INFO_REASON")).arg(partnerMessage);
}

PartnerFailureTexts failureTexts(const PartnerReply &reply, PartnerSide side, const QString &refusedMessageKey)
{
    const auto text = [](const char *key) { return CustomUtil::langStr(QLatin1String(key)); };
    const bool grading = side == PartnerSide::GradingService;
    // failureKind() rather than `kind`, so an ok reply or one said as no kind falls through to the
    // unreadable texts.
    switch (reply.failureKind()) {
    case PartnerFailure::Unreachable:
        return {text(grading ? "LOCALIZE_GRADING_UNREACHABLE" : "LOCALIZE_PARTNER_UNREACHABLE"),
                text("LOCALIZE_PARTNER_INFO_UNREACHABLE")};
    case PartnerFailure::TimedOut:
        return {text(grading ? "LOCALIZE_GRADING_TIMED_OUT" : "LOCALIZE_PARTNER_TIMED_OUT"),
                text("LOCALIZE_PARTNER_INFO_TIMED_OUT")};
    case PartnerFailure::ErrorStatus:
        // The HTTP status fills the message's placeholder, and the informative text is the
        // partner's reason when the body gave one.
        return {text(grading ? "LOCALIZE_GRADING_SERVICE_ERROR" : "LOCALIZE_PARTNER_SERVICE_ERROR").arg(reply.status),
                reply.partnerMessage.isEmpty() ? text("LOCALIZE_PARTNER_INFO_SERVICE_ERROR")
                                               : reasonText(reply.partnerMessage)};
    case PartnerFailure::Refused:
        // `refusedMessageKey` changes only the refusal's message. The other kinds keep their
        // general texts.
        return {refusedMessageKey.isEmpty()
                    ? text(grading ? "LOCALIZE_GRADING_REFUSED" : "LOCALIZE_PARTNER_REFUSED")
                    : CustomUtil::langStr(refusedMessageKey),
                reply.partnerMessage.isEmpty() ? text("LOCALIZE_PARTNER_INFO_NO_REASON")
                                               : reasonText(reply.partnerMessage)};
    case PartnerFailure::None:
    case PartnerFailure::Unreadable:
        break;
    }
    return {text(grading ? "LOCALIZE_GRADING_UNREADABLE" : "LOCALIZE_PARTNER_UNREADABLE"),
            text("LOCALIZE_PARTNER_INFO_UNREADABLE")};
}

void postJson(const QUrl &url, const QJsonObject &body, QObject *context, ReplyHandler done, int timeoutMs)
{
    QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // toJson gives UTF-8 bytes, which matches the JSON content type set above.
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    // `start` runs inside send before it returns, so `request` and `data` are captured by
    // reference only while they exist.
    send(context, timeoutMs, [&](QNetworkAccessManager &m) { return m.post(request, data); },
         [done = std::move(done)](QNetworkReply *reply) { done(evaluate(reply)); });
}

void postForm(const QUrl &url, const QByteArray &formBody, QObject *context,
              std::function<void(QNetworkReply *reply)> done, int timeoutMs)
{
    const QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // No Accept header is set and the reply is not evaluated: `done` gets the raw reply and must
    // read it before it is deleted.
    send(context, timeoutMs, [&](QNetworkAccessManager &m) { return m.post(request, formBody); }, std::move(done));
}

QUrl apiUrl(const QString &path)
{
    // The base ends in "/", so `path` is appended as a relative path. A path beginning with "/"
    // would give a double slash.
    return QUrl(PartnerConfig::partnerApiBase() + path);
}

QUrl portalUrl(const QString &path)
{
    return QUrl(PartnerConfig::partnerPortalBase() + path);
}

QUrl regionalUrl(const QString &path)
{
    return QUrl(PartnerConfig::regionalApiBase() + path);
}

} // namespace PartnerRequest
