#pragma once
// Puts the simulated Mac back on a named compiled-in profile before each test and afterwards.
#include "platform/sim_control.h"

#include <gtest/gtest.h>

class SimulatedMac : public ::testing::Test
{
protected:
    static void use(const QString &profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/") + profile + QStringLiteral(".json"), &error))
            << error.toStdString();
    }
    void SetUp() override { use(QStringLiteral("mbp15-intel-touchbar")); }
    void TearDown() override
    {
        use(QStringLiteral("mbp15-intel-touchbar"));
        qunsetenv("TESSIV_MACHINE");
    }
};
