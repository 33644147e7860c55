#pragma once
// Where the trade-in flow of the partner editions finds its partners. Compiled-in defaults; the
// environment overrides each (the local partner service in tests):
//   TESSIV_PARTNER_API_BASE     the trade-in partner's API host (recycle data, ID photos, print
//                               code, visual exam)
//   TESSIV_PARTNER_PORTAL_BASE  the trade-in partner's vendor portal (the receipt download)
//   TESSIV_PARTNER_WEB_BASE     the trade-in partner's public web host (the evaluation page)
//   TESSIV_PARTNER_BRAND_DOMAIN the partner's web brand domain: links to it open in the browser
//   TESSIV_REGIONAL_API_BASE    the maker's regional API host (the cosmetic grading)
// Certificates are verified as for the exam service (TESSIV_CA_FILE may add one CA).
#include <QString>

namespace PartnerConfig {

inline constexpr const char *kPartnerApiBase = "https://api.tradein-partner.example/";
inline constexpr const char *kPartnerPortalBase = "https://vendor.tradein-partner.example/";
inline constexpr const char *kPartnerWebBase = "https://www.tradein-partner.example/";
inline constexpr const char *kPartnerBrandDomain = "tradein-brand.example";
inline constexpr const char *kRegionalApiBase = "https://api-r2.tessiv-exam.example/";

// Each base ends in "/" (one is appended to an override without it).
QString partnerApiBase();
QString partnerPortalBase();
QString partnerWebBase();
QString regionalApiBase();
QString partnerBrandDomain();

} // namespace PartnerConfig
