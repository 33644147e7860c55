// The thermal tests' moving parts against the simulated Mac: the CPU usage sampler in virtual
// time, and the fan script, which forces the fans through the bundle's SMC tool and gives them
// back.
#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "exams/power/cpu_usage_sampler.h"
#include "exams/power/fan_speed_script.h"
#include "platform/sim_control.h"
#include "probes/smc_temperatures.h"
#include "service/quenvo_log_sender.h"
#include "support/process_mark.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using platform::HostCpuLoadInfo;

// Lets worker results arrive on the main thread.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Every read of the host's ticks advances them: `busy` of every 100 ticks were not idle.
struct Ticks
{
    std::atomic<int> reads{0};
    std::atomic<int> busy{50};
    std::atomic<bool> fail{false};
    std::optional<HostCpuLoadInfo> next()
    {
        if (fail)
            return std::nullopt;
        const int n = ++reads;
        const quint32 b = quint32(busy);
        return HostCpuLoadInfo{quint32(n) * b / 2, quint32(n) * b / 2, quint32(n) * (100 - b), 0};
    }
};

class ThermalSampler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TimeSeam::enableVirtualTime();
        platform::sim::setCpuTicksSource([this] { return ticks.next(); });
    }
    void TearDown() override
    {
        platform::sim::setCpuTicksSource({});
        TimeSeam::disableVirtualTime();
    }
    void advance(int ms)
    {
        for (int step = 0; step < ms; step += 250) {
            TimeSeam::advance(250);
            settle();
        }
    }
    Ticks ticks;
};

TEST_F(ThermalSampler, OneSampleASecondUntilCancelled)
{
    CpuUsageSampler sampler;
    QList<double> samples;
    QObject::connect(&sampler, &CpuUsageSampler::usageSampled, [&](double u) { samples.append(u); });
    sampler.start(); // a sample at once, its second reading half a second later
    advance(500);
    ASSERT_EQ(samples.size(), 1);
    EXPECT_DOUBLE_EQ(samples[0], 50.0);
    ticks.busy = 100;
    advance(2500);
    EXPECT_EQ(samples.size(), 3);
    EXPECT_DOUBLE_EQ(samples.last(), 100.0);

    // A failed reading drops the sample.
    ticks.fail = true;
    advance(1000);
    EXPECT_EQ(samples.size(), 3);
    ticks.fail = false;

    // Restarting replaces the timer (no second series of samples); cancelling drops the sample
    // under way and ends the sampling.
    sampler.start();
    advance(1000);
    const qsizetype afterRestart = samples.size();
    EXPECT_EQ(afterRestart, 4);
    TimeSeam::advance(750); // a sample is under way, its result not yet delivered
    sampler.cancel();
    EXPECT_FALSE(sampler.isRunning());
    advance(3000);
    EXPECT_EQ(samples.size(), afterRestart);
}

class FanScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(":/machines/mbp18-apple-silicon.json", &error));
        QuenvoLogSender::sharedInstance().resetForTesting();
    }
    void TearDown() override
    {
        platform::sim::useProfile(":/machines/mbp15-intel-touchbar.json");
        qunsetenv("TESSIV_MACHINE");
    }
    static bool logged(const QString &text)
    {
        for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs())
            if (line.contains(text))
                return true;
        return false;
    }
    static double fan(int i) { return readSmcFanSpeed(QStringLiteral("F%1Ac").arg(i)); }
    static double fanMax(int i) { return readSmcFanSpeed(QStringLiteral("F%1Mx").arg(i)); }
};

TEST_F(FanScript, ForcesEveryFanToItsMaximumAndGivesThemBack)
{
    const double idle0 = fan(0), idle1 = fan(1);
    ASSERT_LT(idle0, fanMax(0));

    FanSpeedScript &script = FanSpeedScript::shared();
    script.setFanSpeedForM2();
    ASSERT_TRUE(script.waitForIdle());
    EXPECT_TRUE(script.fansForced());
    EXPECT_TRUE(logged("Fan speed script exit status: 0"));
    EXPECT_DOUBLE_EQ(fan(0), fanMax(0));
    EXPECT_DOUBLE_EQ(fan(1), fanMax(1));

    script.restoreAutomaticControl();
    ASSERT_TRUE(script.waitForIdle());
    EXPECT_FALSE(script.fansForced());
    EXPECT_TRUE(logged("Fan speed script (auto) exit status: 0"));
    EXPECT_DOUBLE_EQ(fan(0), idle0);
    EXPECT_DOUBLE_EQ(fan(1), idle1);

    // Nothing forced: nothing to give back, no script runs.
    QuenvoLogSender::sharedInstance().resetForTesting();
    script.restoreAutomaticControl();
    script.restoreAtQuit();
    EXPECT_FALSE(logged("exit status"));

    // At quit the fans come back before the program goes, even with the force still under way.
    script.setFanSpeedForM2();
    script.restoreAtQuit();
    EXPECT_FALSE(script.fansForced());
    EXPECT_DOUBLE_EQ(fan(0), idle0);
}

// A controller that refuses makes the script fail with its exit status; one that never answers
// leaves the script without an answer at its limit, which ends it with the SMC tool under it.
TEST_F(FanScript, ASmcThatRefusesFailsTheScriptAndOneThatHangsLeavesItWithoutAnAnswer)
{
    struct Case
    {
        const char *failure;
        bool timedOut;
        int exitCode;
        const char *line;
    };
    const Case cases[] = {
        {"smc.call", false, 2, "Fan speed script exit status: 2"},
        {"smc.socket.silent", true, -1, "Fan speed script gave no answer within 20 s"},
    };
    ASSERT_GT(fanMax(0), 0); // the SMC is open, and with it the socket the script's tool reaches
    CustomUtil::setTimeLimitCapForTesting(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        const ProcessMark mark;
        platform::sim::injectFailure(c.failure);
        const CommandResult result = FanSpeedScript::runScript(false);
        platform::sim::clearFailures();
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.timedOut, c.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(mark.livingAfterKills(), QList<qint64>{}) << "the script or its SMC tool left running";
    }
    CustomUtil::setTimeLimitCapForTesting(0);
}

} // namespace
