#pragma once
// The host's processor statistics: the cumulative scheduler ticks of all processors since
// start-up, as host_statistics(HOST_CPU_LOAD_INFO) gives them (four 32-bit counters that wrap).
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

struct HostCpuLoadInfo
{
    quint32 user = 0;
    quint32 system = 0;
    quint32 idle = 0;
    quint32 nice = 0;
};

class HostStatistics
{
public:
    virtual ~HostStatistics() = default;
    // The counters now; nothing when the host cannot be asked, with the kernel's error text.
    virtual std::optional<HostCpuLoadInfo> cpuLoadInfo(QString *error = nullptr) const = 0;
};

HostStatistics &hostStatistics();

} // namespace platform
