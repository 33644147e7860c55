/*
 * Resolves the addresses of the warranty, help and product pages and builds the warranty link from
 * a base, a locale and a serial number. The two environment overrides are read again on each call,
 * so a change to the environment applies to the next lookup. Without an override, the compiled-in
 * constant is used.
 */
#include "shell/page_addresses.h"

namespace PageAddresses {

namespace {
// A variable that is unset or holds only whitespace counts as absent, so the fallback is used. A
// set value comes back trimmed.
QString fromEnvironment(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString warrantyBase()
{
    // An override ending in "cover" gains a slash, so appending the locale path "us/en/" gives
    // "cover/us/en/" rather than "coverus/en/".
    QString base = fromEnvironment("TESSIV_WARRANTY_BASE", kWarrantyBase);
    if (!base.endsWith(QLatin1Char('/')))
        base.append(QLatin1Char('/'));
    return base;
}

QUrl helpUrl()
{
    return QUrl(fromEnvironment("TESSIV_HELP_URL", kHelpUrl));
}

QUrl officialWebSite()
{
    return QUrl(QString::fromLatin1(kOfficialWebSite));
}

QString warrantyLocalePath(const QString &localeIdentifier)
{
    const QString &id = localeIdentifier;
    // The Chinese identifiers must match exactly, so "zh_HK" or a bare "zh" falls through to
    // "us/en/". The Korean test matches a substring anywhere in the identifier.
    if (id == QLatin1String("zh_TW") || id == QLatin1String("zh-Hant_TW"))
        return QStringLiteral("tw/zh/");
    if (id == QLatin1String("zh_CN") || id == QLatin1String("zh-Hans_TW"))
        return QStringLiteral("cn/zh/");
    if (id.contains(QLatin1String("ko-")) || id.contains(QLatin1String("ko_")))
        return QStringLiteral("kr/ko/");
    return QStringLiteral("us/en/");
}

QUrl warrantyUrl(const QString &base, const QString &localeIdentifier, const QString &serialNumber)
{
    // The base is joined as given. warrantyBase() supplies the trailing slash; a base without one
    // would run straight into the locale path.
    QUrl url(base + warrantyLocalePath(localeIdentifier));
    // Encoded in full, so that "&", "+", "#" or "=" in the serial cannot change the query.
    url.setQuery(QStringLiteral("sn=") + QString::fromLatin1(QUrl::toPercentEncoding(serialNumber)),
                 QUrl::StrictMode);
    return url;
}

} // namespace PageAddresses
