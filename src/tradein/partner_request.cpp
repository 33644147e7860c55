#include "tradein/partner_request.h"

#include "service/api_error.h"
#include "service/reply_limits.h"
#include "service/service_config.h"
#include "tradein/partner_config.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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
    auto *manager = new QNetworkAccessManager(context);
    QNetworkReply *reply = start(*manager);
    ReplyLimits::arm(reply, timeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, finished = std::move(finished)] {
        finished(reply);
        reply->deleteLater();
        manager->deleteLater();
    });
}

} // namespace

PartnerReply evaluate(QNetworkReply *reply)
{
    // A refusal, an error status, a broken transfer or a reply stopped by its limits, said as the
    // operator reads it; otherwise the body is judged.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString failure = ApiError::transferFailureText(reply);
    if (!failure.isEmpty()) {
        PartnerReply out;
        out.status = status;
        out.failure = failure;
        return out;
    }
    return judge(status, reply->readAll());
}

PartnerReply judge(int status, const QByteArray &body)
{
    PartnerReply out;
    out.status = status;
    if (status < 200 || status > 299) {
        out.failure = QStringLiteral("HTTP status %1").arg(status);
        return out;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (!document.isObject()) {
        out.failure = document.isNull() ? QStringLiteral("the reply is not JSON: %1").arg(error.errorString())
                                        : QStringLiteral("the reply is not a JSON object");
        return out;
    }
    out.ok = true;
    out.object = document.object();
    return out;
}

void postJson(const QUrl &url, const QJsonObject &body, QObject *context, ReplyHandler done, int timeoutMs)
{
    QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    send(context, timeoutMs, [&](QNetworkAccessManager &m) { return m.post(request, data); },
         [done = std::move(done)](QNetworkReply *reply) { done(evaluate(reply)); });
}

void postForm(const QUrl &url, const QByteArray &formBody, QObject *context,
              std::function<void(QNetworkReply *reply)> done, int timeoutMs)
{
    const QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/x-www-form-urlencoded"));
    send(context, timeoutMs, [&](QNetworkAccessManager &m) { return m.post(request, formBody); }, std::move(done));
}

QUrl apiUrl(const QString &path)
{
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
