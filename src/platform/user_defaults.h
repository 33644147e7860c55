#pragma once
// User-defaults domains ("com.apple.controlstrip", "com.apple.AppleMultitouchTrackpad", the
// program's own domain named by its bundle identifier).
#include <QVariantMap>
#include <optional>

namespace platform {

class UserDefaults
{
public:
    virtual ~UserDefaults() = default;
    // The whole domain; nothing when it does not exist.
    virtual std::optional<QVariantMap> domain(const QString &name) const = 0;
    // One value; invalid when the domain or the key is absent.
    virtual QVariant value(const QString &domain, const QString &key) const = 0;
    virtual void setValue(const QString &domain, const QString &key, const QVariant &value) = 0;
    virtual void removeValue(const QString &domain, const QString &key) = 0;
    virtual void setDomain(const QString &name, const QVariantMap &values) = 0;
    virtual void removeDomain(const QString &name) = 0;
};

UserDefaults &userDefaults();

} // namespace platform
