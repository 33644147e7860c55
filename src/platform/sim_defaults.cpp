/*
 * Keeps user defaults as a map of domains inside the shared Machine state, so every read and write
 * goes through Machine::with. Writes pass through write(), which applies the change and appends a
 * (domain, key, value) entry to defaultsLog in the same call. userDefaults() hands out a single
 * function-local instance.
 */
#include "platform/sim_machine.h"
#include "platform/user_defaults.h"

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

// In-memory domains seeded from the profile; every write is logged for the tests and nothing
// reaches the real system.
class SimUserDefaults final : public UserDefaults
{
public:
    // Returns a copy of the whole domain. An absent domain gives nullopt, which is not the same as
    // an empty map.
    std::optional<QVariantMap> domain(const QString &name) const override
    {
        return Machine::instance().with([&](MachineState &s) -> std::optional<QVariantMap> {
            const auto it = s.defaults.constFind(name);
            if (it == s.defaults.cend())
                return std::nullopt;
            return *it;
        });
    }
    QVariant value(const QString &domain, const QString &key) const override
    {
        // A missing domain or key yields an invalid QVariant.
        return Machine::instance().with([&](MachineState &s) { return s.defaults.value(domain).value(key); });
    }
    void setValue(const QString &domain, const QString &key, const QVariant &value) override
    {
        write(domain, key, value, [&](MachineState &s) { s.defaults[domain].insert(key, value); });
    }
    void removeValue(const QString &domain, const QString &key) override
    {
        // The contains check keeps operator[] from creating an empty domain. The log entry carries
        // an invalid value.
        write(domain, key, {}, [&](MachineState &s) {
            if (s.defaults.contains(domain))
                s.defaults[domain].remove(key);
        });
    }
    void setDomain(const QString &name, const QVariantMap &values) override
    {
        // Replaces the whole domain. It is logged with an empty key and the map as the value.
        write(name, {}, values, [&](MachineState &s) { s.defaults.insert(name, values); });
    }
    void removeDomain(const QString &name) override
    {
        write(name, {}, {}, [&](MachineState &s) { s.defaults.remove(name); });
    }

private:
    // The change and the log append share one with() call, so the log order follows the order of
    // the state changes.
    template<class F>
    static void write(const QString &domain, const QString &key, const QVariant &value, F change)
    {
        Machine &machine = Machine::instance();
        machine.with([&](MachineState &s) {
            change(s);
            machine.defaultsLog.append({domain, key, value});
        });
    }
};

} // namespace

UserDefaults &userDefaults()
{
    static SimUserDefaults instance;
    return instance;
}

} // namespace platform
