// Opening a web address in this computer's browser: the launcher is never given the report's
// exam token (neither on its command line nor so that its messages could carry it), its own
// output never reaches the program's, and whether a browser took the address comes back.
#include "app/launch_sequence_alerts.h"
#include "support/fake_launcher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

TEST(BrowserLaunch, TheLauncherNeverSeesTheTokenAndItsFailureComesBack)
{
    struct Case
    {
        const char *name;
        std::optional<int> launcherExit; // none: no launcher on this computer
        bool opened;
    };
    const Case cases[] = {
        {"no browser: the launcher gives up", 3, false},
        {"a browser takes it", 0, true},
        {"no launcher at all", std::nullopt, false},
    };
    const QUrl report(QStringLiteral("https://127.0.0.1:4431/exams/print?token=SECRET-TOKEN-42&imei=C02X&locale=en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLauncher launcher(c.launcherExit);
        std::optional<bool> opened;
        QByteArray printed;
        {
            StderrCapture stderrText;
            LaunchAlerts::openInBrowser(report, [&opened](bool ok) { opened = ok; });
            ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened.has_value(); }, 20000));
            printed = stderrText.text();
        }
        EXPECT_EQ(*opened, c.opened);
        EXPECT_FALSE(printed.contains("SECRET-TOKEN-42")) << printed.constData();
        EXPECT_FALSE(printed.contains("no method available")) << "the launcher's own output is dropped";
        if (!c.launcherExit)
            continue;

        // The launcher got a page of ours, which sends the browser on to the report.
        const QStringList given = launcher.arguments();
        ASSERT_EQ(given.size(), 1);
        EXPECT_FALSE(given.first().contains(QLatin1String("SECRET"))) << given.first().toStdString();
        const QUrl page(given.first());
        ASSERT_TRUE(page.isLocalFile()) << given.first().toStdString();
        QFile forwarding(page.toLocalFile());
        ASSERT_TRUE(forwarding.open(QIODevice::ReadOnly));
        EXPECT_TRUE(forwarding.readAll().contains(
            "https://127.0.0.1:4431/exams/print?token=SECRET-TOKEN-42&amp;imei=C02X&amp;locale=en"));
        EXPECT_EQ(forwarding.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions()) << "only this user reads it";
    }
}

} // namespace
