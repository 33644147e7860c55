// Typing while a test runs keeps it from timing out: every key press sets the count back to full,
// and only while the screen is shown.
#include "exams/ports/usb_view_controller.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QTest>

using KeyPressCountdown = ScreenTestBase;

TEST_F(KeyPressCountdown, KeysResetTheCountOnlyWhileShown)
{
    UsbViewController screen;
    delegate.setAllKeys({screen.examKey()});
    screen.show();
    screen.viewWillAppear();
    screen.viewDidAppear();
    screen.startButtonPressed();
    const int full = screen.countDownTime();

    TimeSeam::advance(5000);
    ASSERT_EQ(screen.currentCountDownTime(), full - 5);
    QTest::keyClick(&screen, Qt::Key_A);
    EXPECT_EQ(screen.currentCountDownTime(), full);

    TimeSeam::advance(3000);
    QTest::keyRelease(&screen, Qt::Key_Shift); // a modifier change
    EXPECT_EQ(screen.currentCountDownTime(), full);

    // Typing forever never times the test out.
    for (int i = 0; i < 3; ++i) {
        TimeSeam::advance((full - 1) * 1000);
        QTest::keyClick(&screen, Qt::Key_Space);
    }
    EXPECT_TRUE(screen.isTesting());

    screen.viewWillDisappear();
    screen.startButtonPressed();
    TimeSeam::advance(2000);
    QTest::keyClick(&screen, Qt::Key_A);
    EXPECT_EQ(screen.currentCountDownTime(), full - 2);
}
