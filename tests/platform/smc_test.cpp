// The SMC user client: the parameter-block exchange, result codes, failures and live values.
#include "machine_fixture.h"

#include "platform/hid_sensors.h"
#include "platform/smc.h"
#include "platform/sim_machine.h"

#include <cstring>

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

namespace {

// Host ticks a test hands out: user, system, idle, nice.
struct TickScript
{
    HostCpuLoadInfo now{};
    void busy(quint32 busyTicks, quint32 idleTicks)
    {
        now.user += busyTicks;
        now.idle += idleTicks;
    }
};

} // namespace

TEST_F(Smc, MeasuredLoadWarmsTheMachineGradually)
{
    qint64 clock = 0;
    TickScript ticks;
    ticks.now = {0xFFFFFF00u, 10, 0xFFFFFF00u, 0}; // near the 32-bit wrap
    sim::setLoadClock([&] { return clock; });
    sim::setCpuTicksSource([&]() -> std::optional<HostCpuLoadInfo> { return ticks.now; });
    sim::followMeasuredLoad();

    const double idle = value(conn, "TC0P");
    EXPECT_DOUBLE_EQ(idle, 48.5);
    // The host works at full load from now on: the temperature climbs toward its load value
    // second by second, not at once.
    QList<double> curve;
    for (int second = 1; second <= 40; ++second) {
        clock += 1000;
        ticks.busy(800, 0);
        curve.append(value(conn, "TC0P"));
    }
    EXPECT_GT(curve[2], idle + 5);
    EXPECT_LT(curve[2], 80.0);
    for (int i = 1; i < curve.size(); ++i)
        EXPECT_GE(curve[i], curve[i - 1]);
    EXPECT_NEAR(curve.last(), 88.0, 0.5);
    EXPECT_GT(value(conn, "F0Ac"), 4500); // the fans followed
    EXPECT_NEAR(sim::cpuLoad(), 1.0, 0.01);

    // Half the host busy: the machine cools toward the middle.
    for (int second = 0; second < 60; ++second) {
        clock += 1000;
        ticks.busy(400, 400);
    }
    EXPECT_NEAR(value(conn, "TC0P"), (48.5 + 88.0) / 2, 0.5);

    // A fixed level wins again.
    sim::setCpuLoad(0.0);
    EXPECT_DOUBLE_EQ(value(conn, "TC0P"), 48.5);
    sim::setCpuTicksSource({});
    sim::setLoadClock({});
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
    const auto write = [&](const char (&key)[5], const QByteArray &bytes) {
        SmcBlock in, out;
        in.setU32(SmcBlock::kKey, smcFourCC(key));
        in.bytes[SmcBlock::kCommand] = SmcBlock::kCommandWriteBytes;
        in.setU32(SmcBlock::kDataSize, quint32(bytes.size()));
        std::memcpy(in.bytes.data() + SmcBlock::kData, bytes.constData(), size_t(bytes.size()));
        EXPECT_EQ(smc().callStructMethod(conn, 2, in, out), kIoReturnSuccess);
        return out.bytes[SmcBlock::kResult];
    };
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
