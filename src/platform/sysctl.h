#pragma once
// Kernel state by name (sysctlbyname): texts and integers. An absent name answers nothing.
#include <QString>
#include <optional>

namespace platform {

class Sysctl
{
public:
    virtual ~Sysctl() = default;
    // The value of a text name ("hw.model", "kern.osversion", "machdep.cpu.brand_string").
    virtual std::optional<QString> text(const QString &name) const = 0;
    // The value of an integer name, as the at most 8 bytes the kernel gives it ("hw.memsize",
    // "hw.cpufrequency"). "kern.boottime" answers the boot time in whole seconds since 1970.
    virtual std::optional<qint64> integer(const QString &name) const = 0;
};

Sysctl &sysctl();

} // namespace platform
