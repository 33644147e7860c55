/*
 * Looks up a marketing name for a serial number over HTTP. lookUp takes the query value from the
 * serial number, builds the address from baseAddress, fetches the body synchronously with
 * fetchReply and classifies it with parseReply, logging any body it cannot read. Each step can
 * also be called on its own, and only fetchReply touches the network.
 */
#include "probes/product_name.h"

#include "service/quenvo_log_sender.h"
#include "service/reply_limits.h"
#include "service/service_config.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

namespace ProductName {

QString baseAddress()
{
    QString base = qEnvironmentVariable("TESSIV_PRODUCT_NAME_BASE").trimmed();
    if (base.isEmpty())
        return QString::fromLatin1(kDefaultBase);
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

std::optional<QString> queryValue(const QString &serialNumber)
{
    if (serialNumber.size() < 8)
        return std::nullopt;
    // A serial of exactly eight characters gives an empty value, which is still sent.
    return serialNumber.mid(8);
}

QUrl lookUpUrl(const QString &base, const QString &value)
{
    QUrl url(base + QStringLiteral("sp/product"));
    QUrlQuery query;
    // The value is percent-encoded before it is added to the query.
    query.addQueryItem(QStringLiteral("cc"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

Answer parseReply(const std::optional<QByteArray> &body)
{
    Answer answer;
    if (!body)
        return answer;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*body);
    // A text shorter than 11 characters is NoAnswer rather than UnknownResponse, so it is never
    // logged.
    if (decoder.hasError() || text.size() < 11)
        return answer;
    static const QLatin1String openTag("<configCode>");
    static const QLatin1String closeTag("</configCode>");
    const qsizetype open = text.indexOf(openTag);
    // The closing tag is searched only after the opening one, so a stray "</configCode>" before it
    // is ignored. A missing opening tag also yields -1.
    const qsizetype close = open < 0 ? -1 : text.indexOf(closeTag, open + openTag.size());
    if (close < 0) {
        answer.kind = Answer::Kind::UnknownResponse;
        answer.reply = text;
        return answer;
    }
    answer.kind = Answer::Kind::Name;
    answer.name = text.mid(open + openTag.size(), close - open - openTag.size());
    return answer;
}

std::optional<QByteArray> fetchReply(const QUrl &url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    // The service takes its paging as a body even on GET.
    QNetworkReply *reply = manager.sendCustomRequest(request, "GET", QByteArray("{Page:0, Take:10}"));
    ReplyLimits::arm(reply, timeoutMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its finished signal has already been emitted and exec
    // would never return.
    if (!reply->isFinished())
        loop.exec();
    std::optional<QByteArray> body;
    // An HTTP status means the service answered; its body counts whatever the status.
    // A reply cut off by its deadline or its size limit is no answer, whatever came before.
    if (ReplyLimits::stopOf(reply) == ReplyLimits::Stop::None
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        body = reply->readAll();
    // The reply is deleted here, before the local manager goes out of scope.
    delete reply;
    return body;
}

Answer lookUp(const QString &serialNumber)
{
    const std::optional<QString> value = queryValue(serialNumber);
    if (!value)
        return {};
    const Answer answer = parseReply(fetchReply(lookUpUrl(baseAddress(), *value)));
    if (answer.kind == Answer::Kind::UnknownResponse)
        QuenvoLogSender::sharedInstance().addLog(QStringLiteral("unknown model response: %1").arg(answer.reply), 3);
    return answer;
}

} // namespace ProductName
