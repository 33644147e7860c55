// Typing while a test runs keeps it from timing out: every key press sets the count back to full,
// and only while the screen is shown.
#include "exams/ports/usb_view_controller.h"
#include "platform/sim_control.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

using KeyPressCountdown = ScreenTestBase;

TEST_F(KeyPressCountdown, KeysResetTheCountOnlyWhileShown)
{
    UsbViewController screen;
    delegate.setAllKeys({screen.examKey()});
    // A model with ports to count, so that Start begins the test.
    delegate.setMacBookInfoDict({{"USB_TYPEC", 2}});
    screen.viewWillAppear();
    screen.viewDidAppear();
    screen.startButtonPressed();
    const int full = screen.countDownTime();

    TimeSeam::advance(5000);
    ASSERT_EQ(screen.currentCountDownTime(), full - 5);
    platform::sim::injectKeyDown(0, "a");
    EXPECT_EQ(screen.currentCountDownTime(), full);

    TimeSeam::advance(3000);
    platform::sim::injectFlagsChanged(56, 0); // a modifier change
    EXPECT_EQ(screen.currentCountDownTime(), full);

    // Typing forever never times the test out.
    for (int i = 0; i < 3; ++i) {
        TimeSeam::advance((full - 1) * 1000);
        platform::sim::injectKeyDown(49, " ");
    }
    EXPECT_TRUE(screen.isTesting());

    screen.viewWillDisappear();
    screen.startButtonPressed();
    TimeSeam::advance(2000);
    platform::sim::injectKeyDown(0, "a");
    EXPECT_EQ(screen.currentCountDownTime(), full - 2);
}
