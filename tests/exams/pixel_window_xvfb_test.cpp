// The pixel window on a real X server (Xvfb): full screen, two circles drawn by real clicks
// (xdotool), a screenshot of the server's screen checked for the white stage and the red circles,
// then the two stages ended by real secondary clicks. The test runs this executable again on an
// X server of its own; an X server that cannot start fails it.
#include "exams/media/screen_test_window_controller.h"

#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char *kShotVariable = "TESSIV_PIXEL_WINDOW_SHOT";
const QList<QPoint> kClicks{{400, 300}, {900, 550}};

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 140 && qBlue(c) < 140; }

} // namespace

// The half that runs on the X server.
TEST(PixelWindowOnX, OnTheServer)
{
    const QString shot = qEnvironmentVariable(kShotVariable);
    if (shot.isEmpty())
        GTEST_SKIP() << "runs only under PixelWindowOnX.OpensFullScreenAndTakesRealClicks";
    QFile(shot + QStringLiteral(".started")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
    QStringList outcomes;
    QObject observer;
    for (const char *name : {"ScreenTestPassed", "ScreenTestFailed", "ScreenTestCanceled"})
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(name),
                                                        [&outcomes, name](const QVariantMap &) {
                                                            outcomes.append(QString::fromLatin1(name));
                                                        });

    ScreenTestWindowController window;
    window.showWindow();
    ASSERT_TRUE(waitUntil([&] { return window.window()->isVisible() && window.isFullScreen()
                                          && window.contentView()->isVisible(); }));

    QString why;
    for (const QPoint &at : kClicks) {
        const qsizetype before = window.circledArray().size();
        ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")}, &why))
            << why.toStdString();
        ASSERT_TRUE(waitUntil([&] { return window.circledArray().size() == before + 1; }));
    }
    // The server shows the circles once the window has been drawn again: take the screenshot
    // until it does (the other half checks it in full).
    ASSERT_TRUE(waitUntil([&] {
        // The root window, as the server shows it.
        const QImage screen = window.window()->screen()->grabWindow(0).toImage();
        if (screen.isNull() || !screen.save(shot))
            return false;
        return std::all_of(kClicks.begin(), kClicks.end(),
                           [&](QPoint at) { return isRed(screen.pixel(at + QPoint(9, 0))); });
    }));

    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("3")}, &why)) << why.toStdString();
    ASSERT_TRUE(waitUntil([&] { return window.process() == 1; }));
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("3")}, &why)) << why.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("ScreenTestFailed")});
}

TEST(PixelWindowOnX, OpensFullScreenAndTakesRealClicks)
{
    if (!qEnvironmentVariable(kShotVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    for (const char *tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) << tool << " is not installed";
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("pixel-window.png"));

    const XvfbChild child =
        runTestUnderXvfb(QStringLiteral("PixelWindowOnX.OnTheServer"), kShotVariable, shot, 120000);
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
    ASSERT_TRUE(QFile::exists(shot + QStringLiteral(".started"))) << child.output.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();

    const QImage screen(shot);
    ASSERT_EQ(screen.size(), QSize(1280, 800)) << child.output.toStdString();
    // The white stage covers the screen; each click left a red ring 9 points around it.
    for (const QPoint &p : {QPoint(20, 20), QPoint(640, 400), QPoint(1260, 780)})
        EXPECT_EQ(QColor(screen.pixel(p)), QColor(Qt::white)) << p.x() << "," << p.y();
    for (const QPoint &at : kClicks) {
        EXPECT_EQ(QColor(screen.pixel(at)), QColor(Qt::white));
        for (const QPoint &ring : {at + QPoint(9, 0), at - QPoint(9, 0), at + QPoint(0, 9), at - QPoint(0, 9)})
            EXPECT_TRUE(isRed(screen.pixel(ring))) << ring.x() << "," << ring.y() << " "
                                                   << QColor(screen.pixel(ring)).name().toStdString();
    }
}
