#pragma once
// Where the program finds the maker's services, and which extra certificate it trusts.
// The addresses are compiled-in constants; for the local exam service (tests, scripts/run) the
// environment overrides them:
//   TESSIV_API_BASE     the exam service's base address (requests, version check)
//   TESSIV_LOGGER_BASE  the logger host (log upload)
//   TESSIV_PORTAL_BASE  the portal host (report page)
//   TESSIV_CA_FILE      one PEM file of CA certificates trusted besides the system's
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace ServiceConfig {

inline constexpr const char *kApiBase = "https://api-r1.tessiv-exam.example/";
inline constexpr const char *kPortalBase = "https://portal-r1.tessiv-exam.example/";
inline constexpr const char *kLoggerBase = "https://logger.tessiv-exam.example/";
inline constexpr const char *kTestLoggerBase = "https://test-logger.tessiv-exam.example/";
inline constexpr const char *kAuthorizationBase = "https://auth.tessiv-exam.example/";

// The base address an environment variable names, or the fallback; it ends in "/" (an override
// without one gets it appended).
QString baseFromEnv(const char *name, const char *fallback);

// Each ends in "/"; an override without one gets it appended.
QString apiBase();
QString loggerBase();
QString portalBase();

// The certificates of TESSIV_CA_FILE (empty when unset or unreadable; an unreadable file is
// reported once on standard error).
QList<QSslCertificate> extraCaCertificates();
// Qt's default TLS configuration plus the extra CA certificates. Peer verification stays on.
QSslConfiguration sslConfiguration();

} // namespace ServiceConfig
