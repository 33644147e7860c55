#pragma once
// A fixture for test screens on a simulated machine profile: the single-screen fixture, a
// device-information object, the tool stand-ins first on PATH, the "tabUpdated" posts counted,
// and the answer to an open sheet. The machine goes back to the default profile afterwards.
#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "service/quenvo_log_sender.h"
#include "support/screen_test_base.h"

#include <QAbstractButton>
#include <QMessageBox>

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

    static void useMachine(const char *profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(QLatin1String(profile)), &error))
            << error.toStdString();
    }

    // Presses the button of `screen`'s open sheet that answers `response`.
    static void answerSheet(TestViewController &screen, int response)
    {
        QMessageBox *sheet = screen.attachedSheet();
        ASSERT_NE(sheet, nullptr) << "no sheet is open";
        for (QAbstractButton *button : sheet->buttons())
            if (button->property("sheetResponse").toInt() == response) {
                button->click();
                return;
            }
        FAIL() << "no button answers " << response;
    }

    static void ticks(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            TimeSeam::advance(1000);
    }

    QObject deviceInfo;
    int tabPosts = 0;

private:
    QObject m_observer;
    QByteArray m_path;
};
