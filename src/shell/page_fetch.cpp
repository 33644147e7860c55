#include "shell/page_fetch.h"

#include <QNetworkReply>

namespace PageFetch {

bool isHtml(const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

QString failureReason(const PageFetchFacts &facts)
{
    if (facts.timedOut)
        return QStringLiteral("The server did not answer in time.");
    if (facts.httpStatus != 0 && (facts.httpStatus < 200 || facts.httpStatus > 299))
        return QStringLiteral("The server answered with status %1.").arg(facts.httpStatus);
    switch (facts.networkError) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server refused the connection.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server's name could not be found.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The server did not answer in time.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The server's certificate is not trusted.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("The connection to the server was lost.");
    default:
        return QStringLiteral("The page could not be transferred (error %1).").arg(facts.networkError);
    }
    if (facts.httpStatus == 0)
        return QStringLiteral("The server did not answer.");
    if (!isHtml(facts.contentType))
        return QStringLiteral("The server's answer is not a web page (%1).")
            .arg(facts.contentType.isEmpty() ? QStringLiteral("no type") : facts.contentType.section(QLatin1Char(';'), 0, 0).trimmed());
    return QString();
}

} // namespace PageFetch
