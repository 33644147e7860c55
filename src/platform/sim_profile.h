#pragma once
// Machine profiles of the simulated Mac: which one is active and what it holds. The program never
// includes this file; the stand-in's backends, the tool stand-ins and tests do.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace platform::sim {

// One recorded tool output: the argument list (tool name first), what it prints and how it ends.
struct ProfileCommand
{
    QStringList argv;
    QString stdoutFile;              // relative to the profile's folder; empty when inline
    std::optional<QByteArray> stdoutText; // the inline "stdout", when given
    int exitCode = 0;
    int chunk = 0;                   // print in pieces of this many bytes; 0 = at once
};

struct Profile
{
    QString file;  // the path it was loaded from (":/machines/..." for a compiled-in profile)
    QString name;
    QString model;
    QVariantMap document;          // the whole JSON document, values as plain JSON types
    QList<ProfileCommand> commands;
    QStringList lookupFailures;    // failures.lookups: look-ups that fail on this machine
    QStringList toolFailures;      // failures.tools: tool failure specs

    // The command recorded for exactly this argument list, or nullptr.
    const ProfileCommand *findCommand(const QStringList &argv) const;
    // What the command prints: its inline text or its file; nothing (and a message naming the
    // file) when the file cannot be read.
    std::optional<QByteArray> commandOutput(const ProfileCommand &command,
                                            QString *error = nullptr) const;
};

// The compiled-in default profile.
QString defaultProfilePath();
// TESSIV_MACHINE when set (a file path, or the name of a compiled-in profile with or without
// ".json"), else the default.
QString activeProfilePath();

// The names of the compiled-in profiles ("imac-intel", "mba-m2", ...), sorted.
QStringList builtInProfileNames();
// Loads the active profile (activeProfilePath). A TESSIV_MACHINE that names neither a file nor a
// compiled-in profile gives a message that lists the profiles there are.
std::optional<Profile> loadActiveProfile(QString *error = nullptr);

// Reads and checks a profile. A malformed one gives nothing and a message that names the file
// and the field ("mbp.json: registry[4].parent: no entry with id \"usb9\"").
std::optional<Profile> loadProfile(const QString &path, QString *error = nullptr);
// The same for a profile's text already read; `path` is where it came from (messages, outputs).
std::optional<Profile> parseProfile(const QByteArray &bytes, const QString &path,
                                    QString *error = nullptr);

} // namespace platform::sim
