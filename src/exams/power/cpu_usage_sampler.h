#pragma once
// The CPU usage of the temperature screen: the share of processor time that was not idle over
// half a second, in per cent, one sample a second. The tick readings run on worker threads; the
// samples arrive on the sampler's thread.
#include <QObject>
#include <QtGlobal>
#include <optional>

class SeamTimer;

// The host's cumulative ticks of all processors: system; user plus nice; idle. The host counts
// in 32 bits (user plus nice is added in 32 bits too), so the values wrap.
struct CpuTicks
{
    quint64 system = 0;
    quint64 userPlusNice = 0;
    quint64 idle = 0;
};

// Reads the host's ticks; false, with "oops: <the kernel's error>" on standard output, when they
// cannot be read.
bool readHostCpuTicks(CpuTicks &ticks);
// The usage between two readings, in per cent; nothing when no tick elapsed. Each difference is
// taken in 32 bits, so a counter that wrapped between the readings still counts forward.
std::optional<double> cpuUsageBetween(const CpuTicks &first, const CpuTicks &second);

class CpuUsageSampler : public QObject
{
    Q_OBJECT
public:
    explicit CpuUsageSampler(QObject *parent = nullptr);
    ~CpuUsageSampler() override;

    // (Re)starts sampling: one sample now, then one every second. A sample already under way
    // still reports.
    void start();
    // Stops sampling; samples under way report nothing.
    void cancel();
    bool isRunning() const;

signals:
    void usageSampled(double usage);

private:
    void sample();
    SeamTimer *m_timer = nullptr;
    quint64 m_generation = 0; // samples of an earlier generation were cancelled
};
