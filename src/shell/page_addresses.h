#pragma once
// Addresses of the pages around an exam run that are not the exam service's: the warranty
// coverage page, the help page and the product's web site. The addresses are compiled in; the
// environment overrides the first two (the local exam service serves stand-ins of both):
//   TESSIV_WARRANTY_BASE  base address of the warranty coverage page (ends in "/")
//   TESSIV_HELP_URL       the help page the Help menu opens
#include <QString>
#include <QUrl>

namespace PageAddresses {

inline constexpr const char *kWarrantyBase = "https://checkcoverage.apple.com/";
inline constexpr const char *kHelpUrl = "https://www.tessiv-exam.example/help/";
inline constexpr const char *kOfficialWebSite = "https://www.tessiv-exam.example/";

// The warranty base, ending in "/" (one is appended to an override without it).
QString warrantyBase();
QUrl helpUrl();
QUrl officialWebSite();

// The coverage page's locale path for a locale identifier: "zh_TW" and "zh-Hant_TW" give
// "tw/zh/", "zh_CN" and "zh-Hans_TW" give "cn/zh/", an identifier holding "ko-" or "ko_" gives
// "kr/ko/", anything else "us/en/" (tested in that order).
QString warrantyLocalePath(const QString &localeIdentifier);
// "<base><locale path>?sn=<serial>", the serial number percent-encoded.
QUrl warrantyUrl(const QString &base, const QString &localeIdentifier, const QString &serialNumber);

} // namespace PageAddresses
