// The keyboard and trackpad screens hold the side list and the bottom buttons (LockPanel 1) only
// while their test runs; other screens never do.
#include "app/app_delegate.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/input/click_view_controller.h"
#include "exams/input/keyboard_view_controller.h"
#include "exams/input/touch_pad_view_controller.h"
#include "shell/auto_run_control.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One screen to check: a name for the test, a factory whose new screen the test takes ownership
// of, and whether its running test should set LockPanel to 1.
struct LockCase
{
    const char *name;
    std::function<TestViewController *()> make;
    bool locks;
};

class InputScreenLock : public ScreenTestBase, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(InputScreenLock, LockedOnlyWhileTheTestRuns)
{
    const LockCase &c = GetParam();
    // The test owns the screen, and its own exam key is the only key in the run list.
    std::unique_ptr<TestViewController> screen(c.make());
    delegate.setAllKeys({screen->examKey()});
    // Starting from 0 means that any 1 seen afterwards was set by Start.
    delegate.setLockPanel(0);
    screen->viewWillAppear();
    screen->viewDidAppear();
    const int locked = c.locks ? 1 : 0;

    // Ended by a verdict.
    screen->startButtonPressed();
    ASSERT_TRUE(screen->isTesting());
    EXPECT_EQ(delegate.LockPanel(), locked);
    screen->testPassed();
    EXPECT_EQ(delegate.LockPanel(), 0);

    // Ended by the countdown.
    screen->startButtonPressed();
    EXPECT_EQ(delegate.LockPanel(), locked);
    // One second past the default start count, so the countdown runs out and ends the test.
    TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(delegate.LockPanel(), 0);

    // Ended by leaving the page.
    screen->startButtonPressed();
    EXPECT_EQ(delegate.LockPanel(), locked);
    screen->viewWillDisappear();
    EXPECT_EQ(delegate.LockPanel(), 0);
}

// Each instance takes its test name from the case's name, and the LeftClick screen stands in for
// the screens that never lock.
INSTANTIATE_TEST_SUITE_P(
    Screens, InputScreenLock,
    ::testing::Values(LockCase{"Keyboard", [] { return new KeyboardViewController; }, true},
                      LockCase{"TouchPad", [] { return new TouchPadViewController; }, true},
                      LockCase{"LeftClick", [] { return new LeftClickViewController; }, false}),
    [](const ::testing::TestParamInfo<LockCase> &info) { return std::string(info.param.name); });

} // namespace
