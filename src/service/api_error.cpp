/*
 * Turns exam-service replies and transfers into codes and operator texts. resultCode pulls an
 * exact int RESULT out of a decoded reply whatever numeric type the decoder chose, and succeeded
 * and resultCodeOrFailure build on it. transferFailureText checks the reply's limit stop first,
 * then the HTTP status, then the network error. The first of these that applies sets the text.
 */
#include "service/api_error.h"

#include <QNetworkReply>

#include <cmath>
#include <limits>

#include "app/custom_util.h"
#include "service/reply_limits.h"

QString ApiError::getErrorStringFromResponse(int result)
{
    // Example: result 12 looks up "API_ERROR_12".
    const QString key = QStringLiteral("API_ERROR_%1").arg(result);
    const QString text = CustomUtil::localizedString(key);
    // An empty text, or one that is just the key itself, counts as no entry.
    if (text.isEmpty() || text == key)
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_WARN_TITLE_API_FAILED"));
    return text;
}

std::optional<int> ApiError::resultCode(const QVariant &reply)
{
    // A list reply, or a reply with no value at all, has no code.
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = reply.toMap().value(QStringLiteral("RESULT"));
    constexpr qlonglong kMin = std::numeric_limits<int>::min();
    constexpr qlonglong kMax = std::numeric_limits<int>::max();
    switch (value.typeId()) {
    // Booleans and strings fall to the default case, so true or "0" give nothing.
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Example: 4294967296 stored as an unsigned 64-bit value is rejected here.
        if (v > qulonglong(kMax))
            return std::nullopt;
        return int(v);
    }
    case QMetaType::LongLong: {
        const qlonglong v = value.toLongLong();
        if (v < kMin || v > kMax)
            return std::nullopt;
        return int(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Compared as a double before any conversion: a cast of an out-of-range value is undefined.
        const double v = value.toDouble();
        // Example: 3.0 gives 3, while 3.5, NaN, infinity and 1e20 give nothing.
        if (!std::isfinite(v) || std::trunc(v) != v || v < double(kMin) || v > double(kMax))
            return std::nullopt;
        return int(v);
    }
    default:
        return std::nullopt;
    }
}

int ApiError::resultCodeOrFailure(const QVariant &reply)
{
    return resultCode(reply).value_or(-100);
}

bool ApiError::succeeded(const QVariant &reply)
{
    // An empty optional never equals 0, so a missing or unusable RESULT is not a success. A double
    // 0.0 is.
    return resultCode(reply) == 0;
}

TransferFacts TransferFacts::of(const QNetworkReply *reply)
{
    // A reply with no HTTP status attribute gets 0 here. The reply must not be null.
    return {int(reply->error()), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            ReplyLimits::stopOf(reply), ReplyLimits::timeoutMsOf(reply), ReplyLimits::maxBodyBytesOf(reply)};
}

QString ApiError::transferFailureText(const TransferFacts &facts)
{
    const auto text = [](const char *key) { return CustomUtil::langStr(QString::fromLatin1(key)); };
    // Example: a 15000 ms limit reads as 15 seconds.
    const auto timedOut = [&] { return text("LOCALIZE_REQUEST_TIMED_OUT").arg(facts.timeoutMs / 1000.0); };
    switch (facts.stop) {
    case ReplyLimits::Stop::Deadline:
        return timedOut();
    case ReplyLimits::Stop::TooLarge:
        // Whole MiB by integer division: 5.5 MiB shows as 5, and any limit under 1 MiB shows as 0.
        return text("LOCALIZE_REQUEST_TOO_LARGE").arg(facts.maxBodyBytes / (1024 * 1024));
    case ReplyLimits::Stop::None:
        break;
    }
    // A non-2xx status takes precedence over any network error reported with it.
    if (facts.httpStatus != 0 && (facts.httpStatus < 200 || facts.httpStatus > 299))
        return text("LOCALIZE_REQUEST_STATUS").arg(facts.httpStatus);
    switch (facts.networkError) {
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        return text("LOCALIZE_REQUEST_REFUSED");
    case QNetworkReply::HostNotFoundError:
        return text("LOCALIZE_REQUEST_HOST_NOT_FOUND");
    case QNetworkReply::SslHandshakeFailedError:
        return text("LOCALIZE_REQUEST_UNTRUSTED");
    case QNetworkReply::TimeoutError:
    // A cancelled transfer is reported the same way as a timeout.
    case QNetworkReply::OperationCanceledError:
        return timedOut();
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return text("LOCALIZE_REQUEST_CONNECTION_LOST");
    default:
        // Errors not listed above show their numeric code.
        return text("LOCALIZE_REQUEST_NETWORK_ERROR").arg(facts.networkError);
    }
}

QString ApiError::transferFailureText(const QNetworkReply *reply)
{
    return transferFailureText(TransferFacts::of(reply));
}

QString ApiError::unreadableAnswerText()
{
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_REQUEST_UNREADABLE"));
}
