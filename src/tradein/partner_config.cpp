/*
 * Each base address is read through ServiceConfig::baseFromEnv from its own environment variable,
 * falling back to the built-in constant.
 */
#include "tradein/partner_config.h"

#include "service/service_config.h"

namespace PartnerConfig {

QString partnerApiBase() { return ServiceConfig::baseFromEnv("TESSIV_PARTNER_API_BASE", kPartnerApiBase); }
QString partnerPortalBase() { return ServiceConfig::baseFromEnv("TESSIV_PARTNER_PORTAL_BASE", kPartnerPortalBase); }
QString partnerWebBase() { return ServiceConfig::baseFromEnv("TESSIV_PARTNER_WEB_BASE", kPartnerWebBase); }
QString regionalApiBase() { return ServiceConfig::baseFromEnv("TESSIV_REGIONAL_API_BASE", kRegionalApiBase); }

// The brand domain is trimmed, and an unset or blank variable falls back to the built-in domain.
QString partnerBrandDomain()
{
    const QString value = qEnvironmentVariable("TESSIV_PARTNER_BRAND_DOMAIN").trimmed();
    return value.isEmpty() ? QString::fromLatin1(kPartnerBrandDomain) : value;
}

} // namespace PartnerConfig
