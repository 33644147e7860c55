/*
 * Resolves the service base addresses from environment overrides or built-in fallbacks, and builds
 * the TLS configuration for service requests. sslConfiguration asks extraCaCertificates for the
 * certificates in the file TESSIV_CA_FILE names, which are cached per path under a mutex, and adds
 * them to Qt's default configuration.
 */
#include "service/service_config.h"

#include <QFile>
#include <QMutex>
#include <QtGlobal>
#include <cstdio>

namespace ServiceConfig {

QString baseFromEnv(const char *name, const char *fallback)
{
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        return QString::fromLatin1(fallback);
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

QString apiBase() { return baseFromEnv("TESSIV_API_BASE", kApiBase); }
QString loggerBase() { return baseFromEnv("TESSIV_LOGGER_BASE", kLoggerBase); }
QString portalBase() { return baseFromEnv("TESSIV_PORTAL_BASE", kPortalBase); }

QList<QSslCertificate> extraCaCertificates()
{
    static QMutex mutex;
    static QString loadedPath;
    static QList<QSslCertificate> loaded;
    const QString path = qEnvironmentVariable("TESSIV_CA_FILE");
    QMutexLocker lock(&mutex);
    // The file is read again only when the variable's value changes, so an unchanged path returns
    // the cached list and an unreadable file is reported once.
    if (path == loadedPath)
        return loaded;
    loadedPath = path;
    loaded.clear();
    if (path.isEmpty())
        return loaded;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        loaded = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (loaded.isEmpty())
        std::fprintf(stderr, "TESSIV_CA_FILE %s holds no readable certificate\n",
                     qPrintable(path));
    return loaded;
}

QSslConfiguration sslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = extraCaCertificates();
    if (!extra.isEmpty())
        config.addCaCertificates(extra);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

} // namespace ServiceConfig
