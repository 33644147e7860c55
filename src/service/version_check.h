#pragma once
// The version check of the launch: the service announces the current version as plain text at
// "update/tessiv/osx/version" on its API base address; dotted versions are compared part by part.
#include <QByteArray>
#include <QString>
#include <optional>

namespace VersionCheck {

inline constexpr const char *kVersionPath = "update/tessiv/osx/version";
inline constexpr int kTimeoutMs = 5000;

enum class Verdict {
    Failed,   // no answer, an empty one, or one that is no version: ask to retry
    Newer,    // the service announces a newer version
    UpToDate, // the same version, or an older one
};

struct Result
{
    Verdict verdict = Verdict::Failed;
    QString announced; // the reply's text, trimmed ("" without a reply)
};

// Judges the reply body (nothing when the request failed) against the program's own version.
Result judge(const QString &ownVersion, const std::optional<QByteArray> &body);

// GETs the announced version, bypassing any cache; the whole reply must arrive within kTimeoutMs.
// Nothing when the request fails (transport, certificate, status outside 2xx, a limit of the
// reply), and `error` then says what went wrong in the operator's words. Blocks the calling
// thread; on the main thread the event loop keeps turning meanwhile.
std::optional<QByteArray> fetchAnnouncedVersion(QString *error = nullptr);

} // namespace VersionCheck
