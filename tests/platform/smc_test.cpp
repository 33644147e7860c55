// The SMC user client: the parameter-block exchange, result codes, failures and live values.
#include "machine_fixture.h"

#include "platform/hid_sensors.h"
#include "platform/smc.h"
#include "platform/sim_machine.h"
#include "support/profile_copy.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

struct Reading
{
    IoReturn kernel = kIoReturnSuccess;
    quint8 result = 0;
    QString type;
    QByteArray bytes;
};

// Key information, then the key's bytes, on one connection.
Reading readKey(SmcConnection c, const char (&key)[5])
{
    Reading r;
    SmcBlock in, out;
    in.setU32(SmcBlock::kKey, smcFourCC(key));
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadKeyInfo;
    r.kernel = smc().callStructMethod(c, 2, in, out);
    r.result = out.bytes[SmcBlock::kResult];
    if (r.kernel != kIoReturnSuccess || r.result != 0)
        return r;
    const quint32 size = out.u32(SmcBlock::kDataSize);
    r.type = sim::fourCCText(out.u32(SmcBlock::kDataType));
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadBytes;
    in.setU32(SmcBlock::kDataSize, size);
    r.kernel = smc().callStructMethod(c, 2, in, out);
    r.result = out.bytes[SmcBlock::kResult];
    r.bytes = QByteArray(reinterpret_cast<const char *>(out.bytes.data() + SmcBlock::kData), int(size));
    return r;
}

double value(SmcConnection c, const char (&key)[5])
{
    const Reading r = readKey(c, key);
    return sim::decodeSmc(sim::fourCC(r.type), r.bytes).value_or(-999);
}

// Writes a key as the SMC tool does; gives the result byte.
quint8 writeKey(SmcConnection c, const QString &key, const QByteArray &bytes)
{
    SmcBlock in, out;
    in.setU32(SmcBlock::kKey, sim::fourCC(key));
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandWriteBytes;
    in.setU32(SmcBlock::kDataSize, quint32(bytes.size()));
    std::memcpy(in.bytes.data() + SmcBlock::kData, bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(smc().callStructMethod(c, 2, in, out), kIoReturnSuccess);
    return out.bytes[SmcBlock::kResult];
}

class Smc : public SimulatedMac
{
protected:
    void SetUp() override
    {
        SimulatedMac::SetUp();
        ASSERT_EQ(smc().open(0, conn), kIoReturnSuccess);
        ASSERT_NE(conn, 0u);
    }
    void TearDown() override
    {
        smc().close(conn);
        SimulatedMac::TearDown();
    }
    SmcConnection conn = 0;
};

} // namespace

TEST_F(Smc, EnumeratesAndReadsKeys)
{
    const Reading count = readKey(conn, "#KEY");
    ASSERT_EQ(count.type, QStringLiteral("ui32"));
    const quint32 n = quint32(sim::decodeSmc(sim::fourCC(QStringLiteral("ui32")), count.bytes).value());
    EXPECT_GT(n, 300u);

    // Every index gives a key whose information reads; past the end gives no key.
    SmcBlock in, out;
    in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandReadIndex;
    QSet<quint32> seen;
    for (quint32 i = 0; i < n; ++i) {
        in.setU32(SmcBlock::kIndex, i);
        ASSERT_EQ(smc().callStructMethod(conn, 2, in, out), kIoReturnSuccess);
        ASSERT_EQ(out.bytes[SmcBlock::kResult], 0);
        seen.insert(out.u32(SmcBlock::kKey));
    }
    EXPECT_EQ(seen.size(), int(n));
    EXPECT_TRUE(seen.contains(smcFourCC("TC0P")));
    in.setU32(SmcBlock::kIndex, n);
    smc().callStructMethod(conn, 2, in, out);
    EXPECT_EQ(out.u32(SmcBlock::kKey), 0u);

    const Reading cpu = readKey(conn, "TC0P");
    EXPECT_EQ(cpu.type, QStringLiteral("sp78"));
    EXPECT_DOUBLE_EQ(value(conn, "TC0P"), 48.5);
    const Reading cold = readKey(conn, "TW0P");
    EXPECT_EQ(cold.bytes, QByteArray("\xff\x80", 2)); // the negative reading
    EXPECT_EQ(readKey(conn, "FNum").bytes, QByteArray(1, '\x02'));
    EXPECT_EQ(readKey(conn, "F0ID").bytes.mid(4, 4), QByteArray("Left"));
    EXPECT_EQ(readKey(conn, "F0Ac").type, QStringLiteral("fpe2"));
    EXPECT_EQ(readKey(conn, "SBFE").bytes.size(), 2); // a two-byte flag

    EXPECT_EQ(readKey(conn, "ZZZZ").result, SmcBlock::kResultKeyNotFound);
}

TEST_F(Smc, ConnectionsAndFailures)
{
    // A closed connection answers nothing.
    SmcConnection other = 0;
    ASSERT_EQ(smc().open(1, other), kIoReturnSuccess);
    EXPECT_NE(other, conn);
    EXPECT_EQ(smc().callScalarMethod(other, 0), kIoReturnSuccess);
    EXPECT_EQ(smc().close(other), kIoReturnSuccess);
    EXPECT_EQ(readKey(other, "TC0P").kernel, kIoReturnNotOpen);
    EXPECT_EQ(smc().close(other), kIoReturnNotOpen);
    EXPECT_EQ(readKey(conn, "TC0P").kernel, kIoReturnSuccess);

    sim::injectFailure(QStringLiteral("smc.result:130"));
    EXPECT_EQ(readKey(conn, "TC0P").result, 130);
    sim::clearFailures();
    sim::injectFailure(QStringLiteral("smc.call"));
    EXPECT_NE(readKey(conn, "TC0P").kernel, kIoReturnSuccess);
    sim::injectFailure(QStringLiteral("smc.open"));
    EXPECT_NE(smc().open(0, other), kIoReturnSuccess);
    EXPECT_EQ(other, 0u);

    // The service is found by a registry match; when that match fails there is no controller.
    sim::clearFailures();
    sim::injectFailure(QStringLiteral("registry.match:AppleSMC"));
    EXPECT_FALSE(smc().servicePresent());
    EXPECT_EQ(smc().open(0, other), kIoReturnNotFound);
    sim::clearFailures();
    EXPECT_TRUE(smc().servicePresent());

    use(QStringLiteral("not-a-mac"));
    EXPECT_EQ(smc().open(0, other), kIoReturnNotFound);
}

TEST_F(Smc, TemperaturesAndFansFollowTheLoad)
{
    const double idleCpu = value(conn, "TC0P");
    const double idleFan = value(conn, "F0Ac");
    sim::setCpuLoad(1.0);
    EXPECT_DOUBLE_EQ(value(conn, "TC0P"), 88.0);
    const double loadedFan = value(conn, "F0Ac");
    EXPECT_GT(loadedFan, idleFan);
    EXPECT_LE(loadedFan, value(conn, "F0Mx"));
    sim::setCpuLoad(0.5);
    EXPECT_NEAR(value(conn, "TC0P"), (idleCpu + 88.0) / 2, 1.0 / 256);
    EXPECT_DOUBLE_EQ(value(conn, "TB0T"), 30.5 + (34.0 - 30.5) / 2);

    // A value set by a test stays put whatever the load.
    ASSERT_TRUE(sim::setSmcValue(QStringLiteral("TC0P"), -0.5));
    EXPECT_EQ(readKey(conn, "TC0P").bytes, QByteArray("\xff\x80", 2));
    sim::setCpuLoad(0.0);
    EXPECT_DOUBLE_EQ(value(conn, "TC0P"), -0.5);
    EXPECT_FALSE(sim::setSmcValue(QStringLiteral("F0ID"), 1)); // holds no number
    EXPECT_FALSE(sim::setSmcValue(QStringLiteral("NONE"), 1));

    // Keys added or removed change the count.
    const double before = value(conn, "#KEY");
    sim::setSmcKey(QStringLiteral("TZ9P"), QStringLiteral("sp78"), QByteArray("\x2a\x80", 2));
    EXPECT_DOUBLE_EQ(value(conn, "TZ9P"), 42.5);
    EXPECT_DOUBLE_EQ(value(conn, "#KEY"), before + 1);
    sim::removeSmcKey(QStringLiteral("TZ9P"));
    EXPECT_EQ(readKey(conn, "TZ9P").result, SmcBlock::kResultKeyNotFound);
}

TEST(SmcTypes, DecodeAndEncode)
{
    struct Case
    {
        const char *type;
        QByteArray bytes;
        double value;
    };
    const Case cases[] = {
        {"sp78", QByteArray("\x2a\x80", 2), 42.5},
        {"sp78", QByteArray("\xff\x80", 2), -0.5},
        {"fpe2", QByteArray("\x1f\x40", 2), 2000.0},
        {"fpe2", QByteArray("\x1f\x43", 2), 2000.75},
        {"ui16", QByteArray("\x01\x02", 2), 258},
        {"ui32", QByteArray("\x00\x00\x01\x69", 4), 361},
        {"si16", QByteArray("\xff\xfd", 2), -3},
        {"si8 ", QByteArray("\xfb", 1), -5},
        {"flag", QByteArray("\x01", 1), 1},
        {"sp96", QByteArray("\x06\x40", 2), 25.0},
    };
    for (const Case &c : cases) {
        const quint32 type = sim::fourCC(QString::fromLatin1(c.type));
        EXPECT_EQ(sim::decodeSmc(type, c.bytes), c.value) << c.type;
        EXPECT_EQ(sim::encodeSmc(type, int(c.bytes.size()), c.value), c.bytes) << c.type;
    }
    float f = 41.6f;
    QByteArray raw(4, '\0');
    std::memcpy(raw.data(), &f, 4);
    EXPECT_FLOAT_EQ(float(sim::decodeSmc(sim::fourCC(QStringLiteral("flt ")), raw).value()), 41.6f);
    EXPECT_FALSE(sim::decodeSmc(sim::fourCC(QStringLiteral("{fds")), QByteArray(16, '\0')));
    EXPECT_FALSE(sim::decodeSmc(sim::fourCC(QStringLiteral("flag")), QByteArray(2, '\0')));
}

TEST_F(SimulatedMac, HidTemperatureSensorsOfAppleSilicon)
{
    EXPECT_EQ(hidEventSystem().services(0xFF00, 5)->size(), 0); // Intel: none
    use(QStringLiteral("mbp18-apple-silicon"));
    const auto ids = hidEventSystem().services(0xFF00, 5);
    ASSERT_TRUE(ids);
    ASSERT_FALSE(ids->isEmpty());
    EXPECT_TRUE(hidEventSystem().services(1, 6)->isEmpty());
    const HidServiceId first = ids->first();
    EXPECT_EQ(hidEventSystem().serviceProperty(first, QStringLiteral("Product")), QStringLiteral("PMU tdie1"));
    EXPECT_DOUBLE_EQ(hidEventSystem().temperatureEvent(first).value(), 45.3);
    sim::setCpuLoad(1.0);
    EXPECT_DOUBLE_EQ(hidEventSystem().temperatureEvent(first).value(), 92.0);
    sim::setHidTemperature(QStringLiteral("PMU tdie1"), 81.0);
    EXPECT_DOUBLE_EQ(hidEventSystem().temperatureEvent(first).value(), 81.0);
    EXPECT_FALSE(hidEventSystem().temperatureEvent(999));

    sim::injectFailure(QStringLiteral("hid.services"));
    EXPECT_FALSE(hidEventSystem().services(0xFF00, 5));
}

// The program's own load in virtual time, the way the load processes put it on the machine. The
// environment setting is unset, as for a person's run: the machine starts at rest, warms along
// the profile's curve (8 s to warm, 20 s to cool on this MacBook Pro) while the program keeps
// processors busy, and cools when it stops.
TEST_F(Smc, TheProgramsLoadWarmsTheMachineAlongTheProfilesCurve)
{
    qint64 clock = 0;
    double cpuSeconds = 1000; // the program's processor time so far
    double busy = 0.04;       // processors it keeps busy: the program itself, at rest
    sim::setLoadClock([&] { return clock; });
    sim::setProgramCpuTimeSource([&]() -> std::optional<double> { return cpuSeconds; });
    qunsetenv("TESSIV_SIM_CPU_LOAD");
    use(QStringLiteral("mbp15-intel-touchbar")); // the connection stays open across it
    const auto pass = [&](int seconds) {
        QList<double> curve;
        for (int second = 0; second < seconds; ++second) {
            clock += 1000;
            cpuSeconds += busy;
            curve.append(value(conn, "TC0P"));
        }
        return curve;
    };
    const double idle = 48.5, full = 88.0;

    EXPECT_NEAR(pass(30).last(), idle, 0.5);
    // Four load processes: the temperature climbs second by second, about 63 % of the way in 8 s.
    busy = 4.04;
    const QList<double> warming = pass(40);
    for (int i = 1; i < warming.size(); ++i)
        EXPECT_GE(warming[i], warming[i - 1]);
    EXPECT_GT(warming[2], idle + 5);
    EXPECT_NEAR(warming[7], idle + (full - idle) * (1 - std::exp(-1.0)), 1.0);
    EXPECT_NEAR(warming.last(), full, 0.5);
    EXPECT_GT(value(conn, "F0Ac"), 4500); // the fans followed
    // The load ends: it cools along the slower curve.
    busy = 0.04;
    const QList<double> cooling = pass(60);
    EXPECT_NEAR(cooling[19], idle + (full - idle) * std::exp(-1.0), 1.0);
    EXPECT_NEAR(cooling.last(), idle, 2.5);
    // Two processors are half this machine's full load.
    busy = 2.0;
    EXPECT_NEAR(pass(120).last(), (idle + full) / 2, 0.5);

    // A fixed level wins again.
    sim::setCpuLoad(0.0);
    EXPECT_DOUBLE_EQ(value(conn, "TC0P"), idle);
    qputenv("TESSIV_SIM_CPU_LOAD", "0");
    sim::setProgramCpuTimeSource({});
    sim::setLoadClock({});
}

namespace {

// The processor time a process has used, from /proc; -1 when it cannot be read.
double processSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK)) : -1;
}

// A busy process of the host that is not this program's child; ended by its id when it goes.
struct OtherProgram
{
    qint64 pid = 0;
    OtherProgram()
    {
        QProcess yes;
        yes.setProgram(QStringLiteral("yes"));
        yes.setStandardOutputFile(QProcess::nullDevice());
        yes.startDetached(&pid);
    }
    ~OtherProgram()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

// The default profile with a curve that warms and cools in half a second, following the
// program's measured load; null when it cannot be used. It stays in use while the copy lives.
std::unique_ptr<ProfileCopy> useQuickCurve()
{
    auto quick = std::make_unique<ProfileCopy>(
        QStringLiteral("mbp15-intel-touchbar"),
        QList<std::pair<QByteArray, QByteArray>>{{R"("warmingSeconds": 8, "coolingSeconds": 20)", R"("warmingSeconds": 0.5, "coolingSeconds": 0.5)"}});
    qunsetenv("TESSIV_SIM_CPU_LOAD");
    const bool used = sim::useProfile(quick->path());
    qputenv("TESSIV_SIM_CPU_LOAD", "0");
    return used ? std::move(quick) : nullptr;
}

} // namespace

// Real processes on the real clock (on a profile with a quick curve): a busy program of the host
// leaves the simulated Mac at rest; load processes the program starts warm it, and it cools when
// they end.
TEST_F(Smc, OnlyTheProgramsOwnProcessesWarmTheMachine)
{
    // Another program keeps a processor busy for a second and a half. It is started before the
    // machine first measures the program's load: starting it forks this process, which is this
    // process's own work, and several times dearer under the sanitizers.
    auto other = std::make_unique<OtherProgram>();
    ASSERT_GT(other->pid, 0);
    const auto quick = useQuickCurve();
    ASSERT_TRUE(quick);
    const double idle = value(conn, "TC0P");
    EXPECT_NEAR(idle, 48.5, 0.5);
    QDeadlineTimer deadline(60000);

    double hottest = idle;
    const double otherAtIdle = processSeconds(other->pid);
    while (processSeconds(other->pid) < otherAtIdle + 1.5 && !deadline.hasExpired()) {
        hottest = std::max(hottest, value(conn, "TC0P"));
        QThread::msleep(20);
    }
    ASSERT_FALSE(deadline.hasExpired());
    other.reset();
    EXPECT_LT(hottest, idle + 2) << "another program of the host warmed the machine";

    // The program's own load processes warm it.
    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < 4; ++i) {
        load.push_back(std::make_unique<QProcess>());
        load.back()->setStandardOutputFile(QProcess::nullDevice());
        load.back()->start(QStringLiteral("yes"), QStringList());
        ASSERT_TRUE(load.back()->waitForStarted());
    }
    while (value(conn, "TC0P") < idle + 5 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_GE(value(conn, "TC0P"), idle + 5) << "the program's load processes did not warm the machine";

    // Ended and waited for, their time still counts as the program's: the reading never falls.
    const auto before = sim::programCpuSecondsFromProc();
    ASSERT_TRUE(before);
    for (auto &process : load) {
        process->kill();
        process->waitForFinished();
    }
    EXPECT_GE(sim::programCpuSecondsFromProc().value_or(0), *before);
    while (value(conn, "TC0P") > idle + 1 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_LE(value(conn, "TC0P"), idle + 1) << "the machine did not cool";
}

// On a host whose processors are all taken, the program's load processes get a fraction of a
// processor each; on the Mac each would have one. Four of them squeezed onto one processor warm
// the simulated Mac fully, the way four that each had a processor do (real processes on the real
// clock, on a profile with a quick curve).
TEST_F(Smc, StarvedLoadProcessesStillWarmTheMachine)
{
    const auto quick = useQuickCurve();
    ASSERT_TRUE(quick);
    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < 4; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setChildProcessModifier([] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        });
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        ASSERT_TRUE(process->waitForStarted());
        load.push_back(std::move(process));
    }
    QDeadlineTimer deadline(60000);
    double level = 0;
    while ((level = sim::cpuLoad()) < 0.9 && !deadline.hasExpired())
        QThread::msleep(20);
    // This process's threads and the four load processes' are read.
    EXPECT_GT(sim::programTaskTimes().size(), 4);
    for (auto &process : load) {
        process->kill();
        process->waitForFinished();
    }
    EXPECT_GE(level, 0.9) << "starved load processes left the machine cool";
}

TEST(HostTicks, ProcStatCountersInThirtyTwoBits)
{
    const auto info = sim::cpuTicksFromProcStat(
        "cpu  4294967300 20 300 4000 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->user, 4u); // wrapped
    EXPECT_EQ(info->nice, 20u);
    EXPECT_EQ(info->system, 300u + 6 + 7 + 8);
    EXPECT_EQ(info->idle, 4000u + 50);
    EXPECT_FALSE(sim::cpuTicksFromProcStat("intr 1\n"));
    // The host's own counters are there and move.
    EXPECT_TRUE(hostStatistics().cpuLoadInfo());
    sim::injectFailure(QStringLiteral("host.cpuLoad"));
    QString error;
    EXPECT_FALSE(hostStatistics().cpuLoadInfo(&error));
    EXPECT_FALSE(error.isEmpty());
    sim::clearFailures();
}

TEST_F(Smc, AForcedFanRunsAtItsTargetUntilGivenBack)
{
    const auto write = [&](const char *key, const QByteArray &bytes) { return writeKey(conn, QString::fromLatin1(key), bytes); };
    const double idleFan = value(conn, "F1Ac");
    EXPECT_EQ(write("F1Tg", QByteArray("\x55\xc4", 2)), 0); // fpe2 5489
    EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), idleFan);         // the system still drives it
    EXPECT_EQ(write("F1Md", QByteArray("\x01", 1)), 0);
    EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), 5489.0);
    EXPECT_DOUBLE_EQ(value(conn, "F0Ac"), value(conn, "F0Tg")); // F0 untouched: at rest
    // A target beyond the range is held to it.
    EXPECT_EQ(write("F1Tg", QByteArray("\xff\xff", 2)), 0);
    EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), value(conn, "F1Mx"));
    // The forced-fan mask forces by bit.
    EXPECT_EQ(write("FS! ", QByteArray("\x00\x01", 2)), 0);
    EXPECT_EQ(write("F0Tg", QByteArray("\x40\x00", 2)), 0);
    EXPECT_DOUBLE_EQ(value(conn, "F0Ac"), 4096.0);
    EXPECT_EQ(write("FS! ", QByteArray("\x00\x00", 2)), 0);
    EXPECT_EQ(write("F1Md", QByteArray("\x00", 1)), 0);
    EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), idleFan);
    // Writes of the wrong size or to missing keys are refused.
    EXPECT_EQ(write("F1Md", QByteArray("\x00\x01", 2)), SmcBlock::kResultBadArgument);
    EXPECT_EQ(write("ZZZZ", QByteArray("\x00", 1)), SmcBlock::kResultKeyNotFound);
}

// A fan the profile describes as faulty stays so when a program forces it to its maximum, as the
// fan scripts do, on either kind of key: a dead fan stands still, a stuck one keeps its idle speed,
// a weak one tops out at its top speed, under load as forced. The healthy fan beside it reaches
// its target.
TEST_F(Smc, AFaultyFanStaysFaultyWhenForced)
{
    struct Case
    {
        const char *name;
        const char *profile;
        QByteArray healthy; // the faulty fan's key in the profile ...
        QByteArray faulty;  // ... and as the case describes it
        double atRest, loaded, forced;
    };
    const Case cases[] = {
        {"dead, flt", "mbp18-apple-silicon",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000", "load": 5304.849999999999})",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000"})", 0, 0, 0},
        {"weak, flt", "mbp18-apple-silicon",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000", "load": 5304.849999999999})",
         R"({"key": "F1Ac", "type": "flt ", "bytes": "00000000", "load": 5304.849999999999, "top": 2400})", 0, 2400,
         2400},
        {"stuck, fpe2", "mbp15-intel-touchbar", R"({"key": "F1Ac", "type": "fpe2", "bytes": "1f44", "load": 4665.65})",
         R"({"key": "F1Ac", "type": "fpe2", "bytes": "1f44"})", 2001, 2001, 2001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCopy faulty(QString::fromLatin1(c.profile), {{c.healthy, c.faulty}});
        ASSERT_TRUE(sim::useProfile(faulty.path()));
        EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), c.atRest);
        sim::setCpuLoad(1.0);
        EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), c.loaded);
        // Both fans to their maximum, as the fan script forces them.
        EXPECT_EQ(writeKey(conn, "F0Tg", readKey(conn, "F0Mx").bytes), 0);
        EXPECT_EQ(writeKey(conn, "F1Tg", readKey(conn, "F1Mx").bytes), 0);
        EXPECT_EQ(writeKey(conn, "F0Md", QByteArray("\x01", 1)), 0);
        EXPECT_EQ(writeKey(conn, "F1Md", QByteArray("\x01", 1)), 0);
        EXPECT_DOUBLE_EQ(value(conn, "F0Ac"), value(conn, "F0Mx")) << "the healthy fan";
        EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), c.forced);
        sim::setCpuLoad(0.0);
        EXPECT_DOUBLE_EQ(value(conn, "F1Ac"), c.forced) << "forced, the load does not matter";
    }
}
