#pragma once
// A fixture for test screens on a simulated machine profile: the single-screen fixture, a
// device-information object, the tool stand-ins first on PATH and the "tabUpdated" posts
// counted. The machine goes back to the default profile afterwards.
#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "service/quenvo_log_sender.h"
#include "support/screen_test_base.h"


class MachineScreenTestBase : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + m_path);
        QuenvoLogSender::sharedInstance().resetForTesting();
        delegate.setDeviceInfo(&deviceInfo);
        NotificationCenter::defaultCenter().reset();
        NotificationCenter::defaultCenter().addObserver(&m_observer, "tabUpdated",
                                                        [this](const QVariantMap &) { ++tabPosts; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().reset();
        delegate.setDeviceInfo(nullptr);
        useMachine("mbp15-intel-touchbar");
        qunsetenv("TESSIV_MACHINE");
        qputenv("PATH", m_path);
        ScreenTestBase::TearDown();
    }

    QObject deviceInfo;
    int tabPosts = 0;

private:
    QObject m_observer;
    QByteArray m_path;
};
