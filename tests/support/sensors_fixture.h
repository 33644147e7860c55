#pragma once
// A simulated Mac with a fresh application state for the hardware probe tests: the profile is
// chosen per test, the tool stand-ins come first on PATH, and the log and notifications start
// empty.
#include "app/app_delegate.h"
#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "service/quenvo_log_sender.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

class SensorsMac : public ::testing::Test
{
protected:
    static void use(const QString &profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/") + profile + QStringLiteral(".json"), &error))
            << error.toStdString();
    }

    void SetUp() override
    {
        use(QStringLiteral("mbp15-intel-touchbar"));
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + m_path);
        AppDelegate::setShared(&delegate);
        NotificationCenter::defaultCenter().reset();
        QuenvoLogSender::sharedInstance().resetForTesting();
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &delegate,
                         [this](const QString &name, const QVariantMap &) { posted.append(name); });
    }

    void TearDown() override
    {
        QObject::disconnect(&NotificationCenter::defaultCenter(), nullptr, &delegate, nullptr);
        AppDelegate::setShared(nullptr);
        qputenv("PATH", m_path);
        platform::sim::clearFailures();
        use(QStringLiteral("mbp15-intel-touchbar"));
        qunsetenv("TESSIV_MACHINE");
    }

    // Lets queued registry notifications arrive.
    static void processEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static bool logged(const QString &text)
    {
        for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    AppDelegate delegate;
    QStringList posted;

private:
    QByteArray m_path;
};
