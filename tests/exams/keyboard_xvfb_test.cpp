// The keyboard test on a real X server (Xvfb) with real key events: the keyboard screen is shown
// with real input on, every key of the default machine's layout is typed by its X keycode
// (xdotool, through the XTest extension), and the test passes; typed again without the A key it
// fails at the time-out. The test runs this executable again on an X server of its own; an X server
// that cannot start fails it.
#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "exams/input/keyboard_view_controller.h"
#include "platform/key_codes.h"
#include "platform/sim_control.h"
#include "shell/auto_run_control.h"
#include "support/exam_service_fixture.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

namespace sim = platform::sim;
using namespace keyboard_test;

const char *kMarkerVariable = "TESSIV_KEYBOARD_XVFB_MARKER";

// Types the keys by their X keycodes (the evdev code + 8). xdotool reads a name that is no key
// symbol as a keycode; keycode 9 would read as the symbol "9", so Escape goes by its name.
bool typeKeys(const QList<int> &macCodes, QString *why)
{
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15")};
    for (int code : macCodes) {
        const quint32 keycode = platform::x11KeycodeForMacKey(code);
        if (keycode == 0) {
            *why = QStringLiteral("no X key for Mac key %1").arg(code);
            return false;
        }
        arguments.append(keycode == 9 ? QStringLiteral("Escape") : QString::number(keycode));
    }
    return runXdotool(arguments, why);
}

} // namespace

// The half that runs on the X server.
TEST(KeyboardOnX, OnTheServer)
{
    const QString marker = qEnvironmentVariable(kMarkerVariable);
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only under KeyboardOnX.TypedKeysPassAndAMissingKeyFails";
    QFile(marker).open(QIODevice::WriteOnly);
    ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
    sim::setRealInput(true);

    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    delegate.setAllKeys({QStringLiteral("Keyboard")});
    delegate.setCheckKeys({-1});
    QStringList marks;
    TestViewController::setResultRecorder([&](const QString &key, int mark) {
        marks.append(key + QStringLiteral(":") + QString::number(mark));
        delegate.setCheckKeys({mark});
    });
    AutoRunControl::AutoRun()->reset();
    TimeSeam::enableVirtualTime();

    {
        KeyboardViewController screen;
        screen.resize(900, 600);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        screen.viewWillAppear();
        screen.viewDidAppear();
        screen.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == screen.windowHandle(); }))
            << "the window never got the keyboard";
        ASSERT_EQ(screen.layout(), ANSI) << "the default machine: an ANSI keyboard with Touch ID";
        ASSERT_FALSE(screen.hasPowerButton());

        QList<int> every;
        for (const KeyCap &key : layoutKeys(ANSI))
            every.append(key.code);

        // Every key once: the test passes with the last one.
        screen.startButtonPressed();
        QString why;
        ASSERT_TRUE(typeKeys(every, &why)) << why.toStdString();
        EXPECT_TRUE(waitUntil([&] { return marks.contains(QStringLiteral("Keyboard:1")); }))
            << "counted " << screen.keyboardCheckArray().size() << " of " << every.size() << " keys";
        EXPECT_FALSE(screen.isTesting());

        // Without the A key: every other key arrives, the test waits, and the time-out fails it.
        marks.clear();
        screen.startButtonPressed();
        QList<int> withoutA = every;
        withoutA.removeOne(0);
        ASSERT_TRUE(typeKeys(withoutA, &why)) << why.toStdString();
        EXPECT_TRUE(waitUntil([&] { return screen.keyboardCheckArray().size() == withoutA.size(); }))
            << "counted " << screen.keyboardCheckArray().size() << " of " << withoutA.size() << " keys";
        EXPECT_TRUE(screen.isTesting());
        TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
        EXPECT_EQ(marks, (QStringList{QStringLiteral("Keyboard:-1"), QStringLiteral("Keyboard:0")}));
        screen.viewWillDisappear();
    }

    TimeSeam::disableVirtualTime();
    TestViewController::setResultRecorder({});
    AppDelegate::setShared(nullptr);
    sim::setRealInput(std::nullopt);
}

TEST(KeyboardOnX, TypedKeysPassAndAMissingKeyFails)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    for (const char *tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) << tool << " is not installed";
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));

    const XvfbChild child =
        runTestUnderXvfb(QStringLiteral("KeyboardOnX.OnTheServer"), kMarkerVariable, marker, 180000);
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
    ASSERT_TRUE(QFile::exists(marker)) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
