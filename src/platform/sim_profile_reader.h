/*
 * Wraps one JSON object of a profile, held as a QVariantMap, together with its field path. Each
 * typed getter returns the value, returns a fallback when the key is absent or null, or throws
 * ProfileFieldError naming the full path. object and element build child readers whose paths
 * extend the parent's, so a thermal section read from the root reports errors as
 * "thermal.warmingSeconds: ...".
 */
#pragma once
// Reading a section of a machine profile: typed fields with fallbacks, each bad field a
// ProfileFieldError "<field path>: <problem>". Shared by the parts of the stand-in that read the
// profile (sim_machine.cpp, sim_sensors.cpp, sim_bluetooth.cpp, sim_location.cpp).
#include "platform/sim_machine.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace platform::sim {

class Reader
{
public:
    Reader(const QVariantMap &map, QString path) : m(map), p(std::move(path)) {}

    // A root reader has an empty path, so its messages name the bare key.
    QString field(const QString &key) const { return p.isEmpty() ? key : p + QLatin1Char('.') + key; }
    // A JSON null becomes an invalid QVariant, so null counts as absent, just like a missing key.
    bool has(const QString &key) const { return m.contains(key) && m.value(key).isValid(); }
    QVariant raw(const QString &key) const { return m.value(key); }

    // required only matters when the key is absent; a value of the wrong type always throws.
    QString text(const QString &key, const QString &fallback = {}, bool required = false) const
    {
        if (!has(key)) {
            if (required)
                throw ProfileFieldError{field(key) + QStringLiteral(": missing")};
            return fallback;
        }
        if (m.value(key).typeId() != QMetaType::QString)
            throw ProfileFieldError{field(key) + QStringLiteral(": not a text")};
        return m.value(key).toString();
    }
    std::optional<QString> optionalText(const QString &key) const
    {
        if (!has(key))
            return std::nullopt;
        return text(key);
    }
    qint64 integer(const QString &key, qint64 fallback = 0) const
    {
        if (!has(key))
            return fallback;
        const QVariant v = m.value(key);
        // Only JSON integers pass, so 2.0 is rejected.
        if (v.typeId() != QMetaType::LongLong)
            throw ProfileFieldError{field(key) + QStringLiteral(": not an integer")};
        return v.toLongLong();
    }
    double number(const QString &key, double fallback = 0) const
    {
        if (!has(key))
            return fallback;
        const QVariant v = m.value(key);
        // Both integers and floats are accepted, and an integer such as 3 is returned as 3.0.
        if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Double)
            throw ProfileFieldError{field(key) + QStringLiteral(": not a number")};
        return v.toDouble();
    }
    std::optional<double> optionalNumber(const QString &key) const
    {
        if (!has(key))
            return std::nullopt;
        return number(key);
    }
    bool boolean(const QString &key, bool fallback = false) const
    {
        if (!has(key))
            return fallback;
        if (m.value(key).typeId() != QMetaType::Bool)
            throw ProfileFieldError{field(key) + QStringLiteral(": not true or false")};
        return m.value(key).toBool();
    }
    QVariantList list(const QString &key) const
    {
        if (!has(key))
            return {};
        if (m.value(key).typeId() != QMetaType::QVariantList)
            throw ProfileFieldError{field(key) + QStringLiteral(": not a list")};
        return m.value(key).toList();
    }
    std::optional<Reader> object(const QString &key) const
    {
        if (!has(key))
            return std::nullopt;
        if (m.value(key).typeId() != QMetaType::QVariantMap)
            throw ProfileFieldError{field(key) + QStringLiteral(": not an object")};
        return Reader(m.value(key).toMap(), field(key));
    }
    QVariantMap map() const { return m; }
    QString path() const { return p; }

    // The caller supplies the path for a list element, for example "registry[4]".
    static Reader element(const QVariant &v, const QString &path)
    {
        if (v.typeId() != QMetaType::QVariantMap)
            throw ProfileFieldError{path + QStringLiteral(": not an object")};
        return Reader(v.toMap(), path);
    }

private:
    QVariantMap m;
    QString p;
};

} // namespace platform::sim
