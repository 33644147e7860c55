/*
 * Turns a machine profile's JSON into a Profile. The bytes go through a bounded JSON parser and
 * are converted whole into Qt variants, so every later step reads plain maps, lists, texts and
 * numbers. The name, model, recorded commands and failure lists are checked and copied out, and
 * the Profile is then handed to buildMachine. Any bad field throws ProfileFieldError, which
 * parseProfile catches and turns into a message that starts with the file's base name. The file
 * also chooses the active profile path from an environment variable or the compiled-in resources,
 * and reads a command's output either inline or from a file beside the profile.
 */
#include "platform/sim_profile.h"

#include "platform/bounded_json.h"
#include "platform/sim_machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace platform::sim {
namespace {

// Integers become qlonglong so that readers can require LongLong. An unsigned value above the
// qint64 maximum, such as 2^63, becomes qulonglong and so fails those checks. Floats stay double,
// so 1.0 is not an integer.
QVariant toVariant(const nlohmann::json &j)
{
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return {};
    case nlohmann::json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return qlonglong(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto v = j.get<std::uint64_t>();
        if (v <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qlonglong(v);
        return qulonglong(v);
    }
    case nlohmann::json::value_t::number_float:
        return j.get<double>();
    case nlohmann::json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        QVariantList list;
        for (const auto &e : j)
            list.append(toVariant(e));
        return list;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        // Any other JSON type becomes an invalid QVariant, which readers treat like an absent key.
        return {};
    }
}

// Messages show only the file name, not the folder it is in.
QString baseName(const QString &file) { return QFileInfo(file).fileName(); }

ProfileCommand readCommand(const QVariant &value, const QString &field)
{
    // field is the path used in messages, for example "commands[2]", which gives
    // "commands[2].argv: not a list of words".
    if (value.typeId() != QMetaType::QVariantMap)
        throw ProfileFieldError{field + ": not an object"};
    const QVariantMap m = value.toMap();
    ProfileCommand c;
    const QVariant argv = m.value(QStringLiteral("argv"));
    if (argv.typeId() != QMetaType::QVariantList || argv.toList().isEmpty())
        throw ProfileFieldError{field + ".argv: not a list of words"};
    for (const QVariant &w : argv.toList()) {
        if (w.typeId() != QMetaType::QString)
            throw ProfileFieldError{field + ".argv: not a list of words"};
        c.argv.append(w.toString());
    }
    // When both keys are present, stdoutFile wins and stdout is ignored.
    if (m.contains(QStringLiteral("stdoutFile"))) {
        c.stdoutFile = m.value(QStringLiteral("stdoutFile")).toString();
        // Rejects an empty path, an absolute one and any path with a ".." part, such as
        // "out/../x.json", so the file is always found below the profile's folder.
        if (c.stdoutFile.isEmpty() || QDir::isAbsolutePath(c.stdoutFile)
            || c.stdoutFile.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            throw ProfileFieldError{field + ".stdoutFile: not a path inside the profiles folder"};
    } else if (m.value(QStringLiteral("stdout")).typeId() == QMetaType::QString) {
        c.stdoutText = m.value(QStringLiteral("stdout")).toString().toUtf8();
    } else {
        throw ProfileFieldError{field + ": needs stdoutFile or stdout"};
    }
    // A missing exit means 0. It must be a JSON integer, so 1.5 or "1" is rejected.
    const QVariant exit = m.value(QStringLiteral("exit"), qlonglong(0));
    if (exit.typeId() != QMetaType::LongLong)
        throw ProfileFieldError{field + ".exit: not an integer"};
    c.exitCode = int(exit.toLongLong());
    const QVariant chunk = m.value(QStringLiteral("chunk"), qlonglong(0));
    if (chunk.typeId() != QMetaType::LongLong || chunk.toLongLong() < 0)
        throw ProfileFieldError{field + ".chunk: not a byte count"};
    c.chunk = int(chunk.toLongLong());
    return c;
}

QStringList readTextList(const QVariant &value, const QString &field)
{
    QStringList out;
    // A missing or null list gives an empty list, not an error.
    if (!value.isValid())
        return out;
    if (value.typeId() != QMetaType::QVariantList)
        throw ProfileFieldError{field + ": not a list of texts"};
    for (const QVariant &v : value.toList()) {
        if (v.typeId() != QMetaType::QString)
            throw ProfileFieldError{field + ": not a list of texts"};
        out.append(v.toString());
    }
    return out;
}

} // namespace

const ProfileCommand *Profile::findCommand(const QStringList &argv) const
{
    // The match is exact, and both case and word order count. When commands repeat, the first one
    // recorded wins.
    for (const ProfileCommand &c : commands)
        if (c.argv == argv)
            return &c;
    return nullptr;
}

std::optional<QByteArray> Profile::commandOutput(const ProfileCommand &command,
                                                 QString *error) const
{
    // An inline text counts whenever it is set, even when it is empty.
    if (command.stdoutText)
        return command.stdoutText;
    // The file is looked up next to the profile, which also works for profiles inside
    // ":/machines".
    const QString path = QFileInfo(file).dir().filePath(command.stdoutFile);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot read %2").arg(baseName(file), command.stdoutFile);
        return std::nullopt;
    }
    return f.readAll();
}

QString defaultProfilePath() { return QStringLiteral(":/machines/mbp15-intel-touchbar.json"); }

QString activeProfilePath()
{
    const QString named = qEnvironmentVariable("TESSIV_MACHINE");
    if (named.isEmpty())
        return defaultProfilePath();
    // A path that starts with ':' is a resource path and is not taken as given, so "mba-m2" is
    // tried as ":/machines/mba-m2" and then ":/machines/mba-m2.json".
    if (QFileInfo::exists(named) && !named.startsWith(QLatin1Char(':')))
        return named;
    const QString builtIn = QStringLiteral(":/machines/") + named;
    if (QFileInfo::exists(builtIn))
        return builtIn;
    if (QFileInfo::exists(builtIn + QStringLiteral(".json")))
        return builtIn + QStringLiteral(".json");
    return named; // loading it then names the missing file
}

QStringList builtInProfileNames()
{
    QStringList names;
    // completeBaseName drops only the last suffix, so "a.b.json" is listed as "a.b".
    for (const QFileInfo &file : QDir(QStringLiteral(":/machines")).entryInfoList({QStringLiteral("*.json")}, QDir::Files))
        names.append(file.completeBaseName());
    names.sort();
    return names;
}

std::optional<Profile> loadActiveProfile(QString *error)
{
    const QString path = activeProfilePath();
    // Checking isFile here gives a message that lists the built-in profiles, instead of the
    // plainer read error from loadProfile.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("TESSIV_MACHINE \"%1\" names no machine profile; the profiles are: %2")
                         .arg(qEnvironmentVariable("TESSIV_MACHINE"), builtInProfileNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return loadProfile(path, error);
}

std::optional<Profile> loadProfile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = baseName(path) + QStringLiteral(": cannot be read (%1)").arg(f.errorString());
        return std::nullopt;
    }
    return parseProfile(f.readAll(), path, error);
}

std::optional<Profile> parseProfile(const QByteArray &bytes, const QString &path, QString *error)
{
    const QString shown = baseName(path);
    auto fail = [&](const QString &message) -> std::optional<Profile> {
        if (error)
            *error = shown + QStringLiteral(": ") + message;
        return std::nullopt;
    };
    std::string parseError;
    const std::optional<nlohmann::json> parsed =
        parseBoundedJson(bytes.constData(), bytes.constData() + bytes.size(), parseError);
    if (!parsed)
        return fail(QStringLiteral("not JSON: %1").arg(QString::fromStdString(parseError)));
    const nlohmann::json &j = *parsed;
    if (!j.is_object())
        return fail(QStringLiteral("not a JSON object"));

    Profile p;
    p.file = path;
    // The whole document is kept so that sections checked later can read it.
    p.document = toVariant(j).toMap();
    try {
        const QVariant name = p.document.value(QStringLiteral("name"));
        // Without a text name, the name is the path's base name up to its first dot, so
        // "/x/mbp.v2.json" gives "mbp".
        p.name = name.typeId() == QMetaType::QString ? name.toString() : QFileInfo(path).baseName();
        const QVariant model = p.document.value(QStringLiteral("model"));
        if (model.typeId() != QMetaType::QString || model.toString().isEmpty())
            throw ProfileFieldError{QStringLiteral("model: missing or not a text")};
        p.model = model.toString();
        const QVariant commands = p.document.value(QStringLiteral("commands"));
        if (commands.isValid()) {
            if (commands.typeId() != QMetaType::QVariantList)
                throw ProfileFieldError{QStringLiteral("commands: not a list")};
            const QVariantList list = commands.toList();
            for (int i = 0; i < list.size(); ++i)
                p.commands.append(readCommand(list[i], QStringLiteral("commands[%1]").arg(i)));
        }
        const QVariant failures = p.document.value(QStringLiteral("failures"));
        if (failures.isValid()) {
            if (failures.typeId() != QMetaType::QVariantMap)
                throw ProfileFieldError{QStringLiteral("failures: not an object")};
            const QVariantMap fm = failures.toMap();
            p.lookupFailures = readTextList(fm.value(QStringLiteral("lookups")),
                                            QStringLiteral("failures.lookups"));
            p.toolFailures = readTextList(fm.value(QStringLiteral("tools")),
                                          QStringLiteral("failures.tools"));
        }
        buildMachine(p); // checks every other section
    } catch (const ProfileFieldError &e) {
        return fail(e.message);
    }
    return p;
}

} // namespace platform::sim
