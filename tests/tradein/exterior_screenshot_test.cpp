// The exterior page loading the local partner's visual exam on a real X server (Xvfb): the test
// runs itself again on an X server of its own, where the web view is drawn, takes a screenshot of
// the page and checks that the partner's page is on it. An X server that cannot start fails it.
#include "app/app_delegate.h"
#include "shell/verified_page_view.h"
#include "support/partner_service_fixture.h"
#include "support/xvfb_child.h"
#include "tradein/partner_web_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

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
        const XvfbChild child = runTestUnderXvfb(QStringLiteral("ExteriorPageOnXvfb.*"), "TESSIV_EXTERIOR_ON_X",
                                                 QStringLiteral("1"), 240'000);
        ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
        ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
        const QString &output = child.output;
        ASSERT_EQ(child.exitCode, 0) << output.toStdString();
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
    // The web view draws its first frames after the page says it is shown, as late as a busy
    // machine makes it: the window is taken again, a few times a second, until the header is on it.
    QPixmap pixmap;
    QElapsedTimer sinceGrab;
    const auto headerOnScreen = [&] {
        if (!pixmap.isNull() && sinceGrab.elapsed() < 200)
            return false;
        sinceGrab.start();
        pixmap = page.screen()->grabWindow(page.winId());
        return headerPixels(pixmap.toImage()) > 2000;
    };
    waitUntil(headerOnScreen, 60'000);
    ASSERT_FALSE(pixmap.isNull());
    QDir().mkpath(QFileInfo(shot).absolutePath());
    ASSERT_TRUE(pixmap.save(shot));
    EXPECT_GT(headerPixels(pixmap.toImage()), 2000) << "the partner page's header is not on the screenshot";
    AppDelegate::setShared(nullptr);
}
