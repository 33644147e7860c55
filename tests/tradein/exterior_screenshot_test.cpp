// The exterior page loading the local partner's visual exam on a real X server (Xvfb): the test
// runs itself again under xvfb-run, where the web view is drawn, takes a screenshot of the page
// and checks that the partner's page is on it. Skipped with a message where no X server can start.
#include "app/app_delegate.h"
#include "shell/verified_page_view.h"
#include "support/partner_service_fixture.h"
#include "tradein/partner_web_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pixels of the partner page's blue header band.
int headerPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - 69) < 8 && qAbs(c.green() - 165) < 8 && qAbs(c.blue() - 224) < 8)
                ++count;
        }
    return count;
}

} // namespace

TEST(ExteriorPageOnXvfb, ShowsThePartnersVisualExam)
{
    const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/screenshots/exterior-page.png");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed: no X server for the screenshot";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=ExteriorPageOnXvfb.*")});
        ASSERT_TRUE(child.waitForFinished(240'000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (output.contains(QLatin1String("Xvfb failed to start")) || output.contains(QLatin1String("cannot open display")))
            GTEST_SKIP() << "no X server could start: " << output.toStdString();
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(shot));
        return;
    }

    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    PartnerServiceFixture partner;
    ExteriorAndAccessoryViewController page;
    page.resize(1000, 640);
    page.show();
    page.viewWillAppear();
    QElapsedTimer t;
    t.start();
    while (!page.pageView()->isPageShown() && t.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(page.pageView()->isPageShown());
    ASSERT_TRUE(partner.waitFor(partner_service::kPathVisualExam, 1));
    pump(1500); // the web view draws its first frames
    const QPixmap pixmap = page.screen()->grabWindow(page.winId());
    ASSERT_FALSE(pixmap.isNull());
    QDir().mkpath(QFileInfo(shot).absolutePath());
    ASSERT_TRUE(pixmap.save(shot));
    EXPECT_GT(headerPixels(pixmap.toImage()), 2000) << "the partner page's header is not on the screenshot";
    AppDelegate::setShared(nullptr);
}
