// The simulated Mac's own windows beside the program on a real X server (Xvfb, 1920x1080, no
// window manager): the main window as the program lays it out at launch and on activation, the
// control panel opened as the program opens it, and the Touch Bar strip of a machine with one.
// None of them covers another, and all lie on the screen. The test runs this executable again on
// an X server of its own; an X server that cannot start fails it.
#include "app/main_window_controller.h"
#include "platform/host.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/touch_bar.h"
#include "shell/window_furniture.h"
#include "support/exam_service_fixture.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace sim = platform::sim;

const char *kShotVariable = "TESSIV_CONTROL_PANEL_XVFB_SHOT";
const QSize kScreen(1920, 1080);

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// The half that runs on the X server.
TEST(ControlPanelOnX, OnTheServer)
{
    const QString shot = qEnvironmentVariable(kShotVariable);
    if (shot.isEmpty())
        GTEST_SKIP() << "runs only under ControlPanelOnX.CoversNothingOfTheMainWindowAt1920x1080";
    QFile(shot + QStringLiteral(".started")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"))) << "a Touch Bar";
    qputenv("TESSIV_CONTROL_PANEL", "1");

    // As the program starts: its window fitted, the window controller, then the launch's end.
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Tessiv")));
    window.resize(1200, 800);
    window.show();
    WindowFurniture::fitToVisibleFrame(&window);
    WindowController controller(&window);
    platform::applicationDidFinishLaunching();
    QWidget *panel = sim::controlPanel();
    ASSERT_NE(panel, nullptr);
    // A screen with a Touch Bar in front: the strip shows under the window.
    auto bar = std::make_shared<platform::TouchBar>();
    bar->defaultItemIdentifiers = {QStringLiteral("slider")};
    bar->makeItemForIdentifier = [](const QString &identifier) {
        platform::TouchBarSliderItem item;
        item.identifier = identifier;
        return std::optional<platform::TouchBarSliderItem>(item);
    };
    platform::setWindowTouchBar(&window, bar);
    QWidget *strip = sim::touchBarStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
    // Activated, the window fits itself again.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);

    const QRect screen = window.screen()->geometry();
    ASSERT_EQ(screen.size(), kScreen);
    // The frames settle once the server has placed the windows.
    const auto apart = [&] {
        const QRect main = window.frameGeometry(), side = panel->frameGeometry(), below = strip->frameGeometry();
        return !main.intersects(side) && !main.intersects(below) && !side.intersects(below) && screen.contains(main)
               && screen.contains(side) && screen.contains(below);
    };
    EXPECT_TRUE(waitUntil(apart)) << "main " << text(window.frameGeometry()).toStdString() << ", panel "
                                  << text(panel->frameGeometry()).toStdString() << ", strip "
                                  << text(strip->frameGeometry()).toStdString();
    EXPECT_GE(window.frameGeometry().width(), 1400) << "the window keeps most of the screen";
    EXPECT_EQ(strip->frameGeometry().top(), window.frameGeometry().bottom() + 1) << "docked under the window";

    // The server's picture, for the other half and for a person to look at.
    QCoreApplication::processEvents();
    const QImage picture = window.screen()->grabWindow(0).toImage();
    ASSERT_TRUE(picture.save(shot));
    panel->close();
    platform::setWindowTouchBar(&window, nullptr);
    qunsetenv("TESSIV_CONTROL_PANEL");
}

TEST(ControlPanelOnX, CoversNothingOfTheMainWindowAt1920x1080)
{
    if (!qEnvironmentVariable(kShotVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is not installed";
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("panel.png"));
    const XvfbChild child = runTestUnderXvfb(QStringLiteral("ControlPanelOnX.OnTheServer"), kShotVariable, shot,
                                             120000, QStringLiteral("%1x%2").arg(kScreen.width()).arg(kScreen.height()));
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
    ASSERT_TRUE(QFile::exists(shot + QStringLiteral(".started"))) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_EQ(QImage(shot).size(), kScreen);
}
