#include "tradein/partner_request.h"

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

QNetworkRequest makeRequest(const QUrl &url, const QByteArray &contentType, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// A client of its own for each request, owned by the context so that it goes with it.
void send(QObject *context, const std::function<QNetworkReply *(QNetworkAccessManager &)> &start,
          std::function<void(QNetworkReply *)> finished)
{
    auto *manager = new QNetworkAccessManager(context);
    QNetworkReply *reply = start(*manager);
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, finished = std::move(finished)] {
        finished(reply);
        reply->deleteLater();
        manager->deleteLater();
    });
}

} // namespace

PartnerReply evaluate(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        PartnerReply out;
        out.failure = reply->errorString();
        return out;
    }
    const int code = status.toInt();
    const bool success = code >= 200 && code <= 299;
    if (success && reply->error() != QNetworkReply::NoError) {
        PartnerReply out;
        out.status = code;
        out.failure = reply->errorString();
        return out;
    }
    return judge(code, success ? reply->readAll() : QByteArray());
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
    QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/json"), timeoutMs);
    request.setRawHeader("Accept", "application/json");
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    send(context, [&](QNetworkAccessManager &m) { return m.post(request, data); },
         [done = std::move(done)](QNetworkReply *reply) { done(evaluate(reply)); });
}

void postForm(const QUrl &url, const QByteArray &formBody, QObject *context,
              std::function<void(QNetworkReply *reply)> done, int timeoutMs)
{
    const QNetworkRequest request = makeRequest(url, QByteArrayLiteral("application/x-www-form-urlencoded"), timeoutMs);
    send(context, [&](QNetworkAccessManager &m) { return m.post(request, formBody); }, std::move(done));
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
