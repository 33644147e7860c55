/*
 * Decides whether the service announces a newer version than this program. fetchAnnouncedVersion
 * performs a blocking GET with a timeout and returns the body only when the transfer succeeded;
 * judge then parses both versions and compares them. Any missing, empty or unparsable text leaves
 * the verdict at Failed.
 */
#include "service/version_check.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVersionNumber>

#include "service/api_error.h"
#include "service/reply_limits.h"
#include "service/service_config.h"

namespace VersionCheck {

namespace {

// A version made only of dotted numbers; nothing for any other text.
std::optional<QVersionNumber> parseVersion(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    // The whole text must be consumed: "1.2.3" parses, "1.2 beta" does not. normalized drops
    // trailing zeros, so "1.2.0" equals "1.2".
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    return version.normalized();
}

} // namespace

Result judge(const QString &ownVersion, const std::optional<QByteArray> &body)
{
    Result result;
    if (!body)
        return result;
    result.announced = QString::fromUtf8(*body).trimmed();
    const auto announced = parseVersion(result.announced);
    const auto own = parseVersion(ownVersion.trimmed());
    if (!announced || !own)
        return result;
    // For example, announced "2.1" against own "2.0.5" compares greater and gives Newer; "2.0.5"
    // against "2.0.5" gives UpToDate.
    result.verdict = QVersionNumber::compare(*announced, *own) > 0 ? Verdict::Newer : Verdict::UpToDate;
    return result;
}

std::optional<QByteArray> fetchAnnouncedVersion(QString *error)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(ServiceConfig::apiBase() + QLatin1String(kVersionPath)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setSslConfiguration(ServiceConfig::sslConfiguration());

    QNetworkReply *reply = manager.get(request);
    ReplyLimits::arm(reply, kTimeoutMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that already finished would never emit finished again, so the loop runs only while
    // it is still open.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    std::optional<QByteArray> body;
    const QString failure = ApiError::transferFailureText(reply);
    if (failure.isEmpty())
        body = reply->readAll();
    else if (error)
        *error = failure;
    // The reply is deleted before the stack-owned manager it belongs to goes out of scope.
    delete reply;
    return body;
}

} // namespace VersionCheck
