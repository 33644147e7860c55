// The pixel test window, headless: stages, circles, the one outcome notification, full screen and
// the brightness it restores.
#include "exams/media/screen_test_window_controller.h"

#include "app/notification_center.h"
#include "platform/screens.h"
#include "platform/sim_control.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Loads one machine profile, records the main display's ID for brightness checks, and appends each
// of the three outcome notifications to outcomes in the order they arrive.
class PixelWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
        mainDisplay = platform::screens().mainScreen()->displayID;
        // The lambda captures name as a pointer to a string literal, which stays valid for the
        // whole program.
        for (const char *name : {"ScreenTestPassed", "ScreenTestFailed", "ScreenTestCanceled"})
            NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(name),
                                                            [this, name](const QVariantMap &) {
                                                                outcomes.append(QString::fromLatin1(name));
                                                            });
    }
    void TearDown() override
    {
        // The observer is removed, the profile reloaded and TESSIV_MACHINE unset, so the next test
        // starts from the same machine with no handler left pointing at this fixture.
        NotificationCenter::defaultCenter().removeObserver(&observer);
        platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
        qunsetenv("TESSIV_MACHINE");
    }
    void click(ScreenTestWindowController &window, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        // Clicks go to the content view, so "at" is in view coordinates.
        QTest::mouseClick(window.contentView(), button, modifiers, at);
    }
    QObject observer;
    QStringList outcomes;
    quint32 mainDisplay = 0;
};

} // namespace

TEST_F(PixelWindow, CleanStagesPassAndRestoreTheBrightness)
{
    ScreenTestWindowController window;
    window.showWindow();
    ASSERT_TRUE(window.isFullScreen());
    // While the window is shown, the brightness of the main display is raised to 1.0.
    EXPECT_EQ(platform::sim::screenBrightness(mainDisplay), 1.0);
    EXPECT_EQ(window.contentView()->stageColor(), QColor(Qt::white));

    // A secondary click ends the white stage: process moves from 0 to 1, the stage turns black,
    // and no outcome is posted yet.
    click(window, {200, 200}, Qt::RightButton);
    EXPECT_EQ(window.process(), 1);
    EXPECT_EQ(window.contentView()->stageColor(), QColor(Qt::black));
    EXPECT_TRUE(outcomes.isEmpty());
    // Control-click is a secondary click too.
    click(window, {200, 200}, Qt::LeftButton, Qt::ControlModifier);
    // The second secondary click ends the black stage without circles. Exactly one Passed is
    // posted, the window hides, and the brightness returns to 0.75.
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("ScreenTestPassed")});
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FLOAT_EQ(float(*platform::sim::screenBrightness(mainDisplay)), 0.75f);
}

TEST_F(PixelWindow, ACircleOnWhiteFailsAfterTheBlackStage)
{
    ScreenTestWindowController window;
    window.showWindow();
    click(window, {300, 300});
    click(window, {500, 400});
    click(window, {505, 404}); // within reach of the second circle: removes it
    // Only the first circle is left, and it is stored 10 up and 10 left of its click.
    ASSERT_EQ(window.circledArray(), QList<QPointF>{QPointF(290, 290)});
    // Leaving the white stage empties the circle list, yet passedBool is already false, so the
    // failure is kept. It is posted only after the black stage ends.
    click(window, {10, 10}, Qt::RightButton);
    EXPECT_TRUE(window.circledArray().isEmpty());
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_FALSE(window.passedBool());
    click(window, {10, 10}, Qt::RightButton);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("ScreenTestFailed")});
}

TEST_F(PixelWindow, EscCancelsOnceAndStillRestores)
{
    ScreenTestWindowController window;
    window.showWindow();
    click(window, {300, 300});
    // Processing events lets the Escape key reach the controller before the checks.
    QTest::keyClick(window.window(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("ScreenTestCanceled")});
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_TRUE(window.isTestFinished());
    // Closing a window that has already finished posts no second outcome.
    window.window()->close();
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_FLOAT_EQ(float(*platform::sim::screenBrightness(mainDisplay)), 0.75f);

    // Closing the window before the end cancels as well.
    ScreenTestWindowController closed;
    closed.showWindow();
    closed.window()->close();
    // A close before the end counts as a cancel, so the second controller adds a second Canceled.
    EXPECT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes.last(), QStringLiteral("ScreenTestCanceled"));
}

// Swallows the window's state changes, as a window still on its way into full screen would not
// have reported one yet.
class StateChangeSwallower : public QObject
{
protected:
    // Returns true for every WindowStateChange, so the window leaves full screen without the
    // controller being told.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::WindowStateChange; }
};

TEST_F(PixelWindow, SecondaryClickOutsideFullScreenPutsThePixelWindowIntoFullScreen)
{
    QWidget mainWindow;
    mainWindow.show();
    ScreenTestWindowController window;
    window.showWindow();
    StateChangeSwallower swallower;
    window.window()->installEventFilter(&swallower);
    window.window()->setWindowState(Qt::WindowNoState);
    window.window()->removeEventFilter(&swallower);
    ASSERT_FALSE(window.isFullScreen());

    // A secondary click while not full screen only puts the pixel window back into full screen.
    // The stage does not advance and no outcome is posted.
    click(window, {50, 50}, Qt::RightButton);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_FALSE(mainWindow.isFullScreen());
    EXPECT_EQ(window.process(), 0);
    EXPECT_TRUE(outcomes.isEmpty());
}

TEST_F(PixelWindow, AnUnreadBrightnessIsLeftAlone)
{
    // With the brightness read failing, the window leaves the brightness at 1.0.
    platform::sim::injectFailure(QStringLiteral("display.brightness.get"));
    ScreenTestWindowController window;
    window.showWindow();
    EXPECT_EQ(platform::sim::screenBrightness(mainDisplay), 1.0);
    QTest::keyClick(window.window(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.window()->isVisible());
    // The write log holds a single entry, and the brightness still reads 1.0 after the window
    // closes.
    EXPECT_EQ(platform::sim::brightnessWriteLog().size(), 1);
    EXPECT_EQ(platform::sim::screenBrightness(mainDisplay), 1.0);
}
