/*
 * Serves the simulated machine's host facts, sysctl values, CPU load statistics and bundle
 * resource path through the platform interfaces. Each getter reads its field of the machine state
 * through Machine::instance().with at the time of the call, so a later change to the state shows
 * in the next read. Sysctl reads also consult the state's failure list, which can make a name read
 * as absent. Each interface object is a function-local static, built on its first call and shared
 * from then on.
 */
#include "platform/host.h"
#include "platform/host_statistics.h"
#include "platform/bundle_resources.h"
#include "platform/sim_machine.h"
#include "platform/sysctl.h"

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

// Hands f the host part of the machine state inside the machine's with accessor and returns
// whatever f returns, so each SimHost getter is one field lookup.
template<class F>
auto fact(F f)
{
    return Machine::instance().with([&](MachineState &s) { return f(s.host); });
}

class SimHost final : public Host
{
public:
    QStringList preferredLanguages() const override { return fact([](auto &h) { return h.preferredLanguages; }); }
    QVersionNumber osVersion() const override { return fact([](auto &h) { return h.osVersion; }); }
    QString osVersionString() const override { return fact([](auto &h) { return h.osVersionString; }); }
    QString localizedHostName() const override { return fact([](auto &h) { return h.localizedName; }); }
    QString userShortName() const override { return fact([](auto &h) { return h.userShortName; }); }
    QString userFullName() const override { return fact([](auto &h) { return h.userFullName; }); }
    quint64 physicalMemoryBytes() const override { return fact([](auto &h) { return h.physicalMemory; }); }
    QString localeIdentifier() const override { return fact([](auto &h) { return h.localeIdentifier; }); }
    QString timeZoneIdentifier() const override { return fact([](auto &h) { return h.timeZone; }); }
    QString timeZoneAbbreviation() const override { return fact([](auto &h) { return h.timeZoneAbbreviation; }); }
    // Only an appearance of exactly "dark" gives the dark appearance name; every other value gives
    // the light one.
    QString appearanceName() const override
    {
        return fact([](auto &h) {
            return h.appearance == QLatin1String("dark") ? QStringLiteral("NSAppearanceNameDarkAqua")
                                                         : QStringLiteral("NSAppearanceNameAqua");
        });
    }
    bool hasUbiquityIdentityToken() const override { return fact([](auto &h) { return h.ubiquityToken; }); }
    QString bundlePath() const override { return fact([](auto &h) { return h.bundlePath; }); }
    QString bundleIdentifier() const override { return fact([](auto &h) { return h.bundleIdentifier; }); }
    QString bundleShortVersion() const override { return fact([](auto &h) { return h.bundleShortVersion; }); }
    QString bundleVersion() const override { return fact([](auto &h) { return h.bundleVersion; }); }
    QString executableName() const override { return fact([](auto &h) { return h.executableName; }); }
};

class SimSysctl final : public Sysctl
{
public:
    // A value stored with another type, such as a LongLong asked for as text, gives nullopt rather
    // than a conversion; integer keeps the same rule for LongLong.
    std::optional<QString> text(const QString &name) const override
    {
        const QVariant v = value(name);
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    }
    std::optional<qint64> integer(const QString &name) const override
    {
        const QVariant v = value(name);
        if (v.typeId() != QMetaType::LongLong)
            return std::nullopt;
        return v.toLongLong();
    }

private:
    static QVariant value(const QString &name)
    {
        return Machine::instance().with([&](MachineState &s) {
            // A failure entry of "sysctl:" plus the name, for example "sysctl:hw.ncpu", returns an
            // invalid QVariant, whose type matches neither QString nor LongLong, so both text and
            // integer give nullopt.
            if (s.failures.contains(QStringLiteral("sysctl:") + name))
                return QVariant();
            return s.sysctl.value(name);
        });
    }
};

} // namespace

Host &host()
{
    static SimHost instance;
    return instance;
}

Sysctl &sysctl()
{
    static SimSysctl instance;
    return instance;
}

} // namespace platform

namespace platform {
namespace {

class SimHostStatistics final : public HostStatistics
{
public:
    // The error pointer is passed on to sim::hostTicks, which builds the load info from the
    // machine state.
    std::optional<HostCpuLoadInfo> cpuLoadInfo(QString *error) const override
    {
        return sim::Machine::instance().with(
            [&](sim::MachineState &s) { return sim::hostTicks(s, error); });
    }
};

} // namespace

HostStatistics &hostStatistics()
{
    static SimHostStatistics instance;
    return instance;
}

} // namespace platform

namespace platform {

QString bundleResourcePath()
{
    // The path comes from the build-time TESSIV_BUNDLE_RESOURCES_DIR macro, not from the machine
    // state, so the simulation cannot change it.
    return QStringLiteral(TESSIV_BUNDLE_RESOURCES_DIR);
}

} // namespace platform
