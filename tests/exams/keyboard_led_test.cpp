// The keyboard backlight screen on simulated Macs: the reader chosen by processor and services, a
// pass at the fifth change of the shown level, the manual switch when the level cannot be read, at
// most 49 error lines per appearance, the driver's negative level moving on as the other
// not-available paths do, and the brightness keys changing the level.
#include "app/custom_util.h"
#include "exams/input/keyboard_led_view_controller.h"
#include "platform/sim_control.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QWindow>

#include <memory>

namespace {

namespace sim = platform::sim;

class KeyboardLed : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        KeyboardLedViewController::resetSharedReaderState();
        delegate.setDeviceInfo(&deviceInfo);
        delegate.setAllKeys({"Keyboard", "separator", "KeyboardLed", "separator", "TouchPad"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
    }
    void TearDown() override
    {
        dropScreen(screen);
        KeyboardLedViewController::resetSharedReaderState();
        sim::setRealInput(std::nullopt);
        AutoRunControl::AutoRun()->setRunning(false);
        delegate.setDeviceInfo(nullptr);
        sim::reset();
        drainLoggedRecords();
        ScreenTestBase::TearDown();
    }
    // The machine, and the processor name the device information reads from it.
    void use(const char *profile)
    {
        ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile)));
        const char *name = std::string(profile).find("intel") != std::string::npos
                                   || std::string(profile) == "mbp13-sata"
                               ? "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz"
                               : "Apple M1 Pro";
        deviceInfo.setProperty("sysProcessorName", name);
        if (screen && screen->isShown())
            screen->viewWillDisappear();
        screen = std::make_unique<KeyboardLedViewController>();
        screen->resize(900, 700);
        screen->show();
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // One reading every 0.1 s: the level is set, then the readers and the comparison run.
    void read(int level)
    {
        sim::setKeyboardBacklightLevel(level);
        TimeSeam::advance(100);
    }
    int row() const { return delegate.SelectedRow().value_or(-99); }

    QObject deviceInfo;
    std::unique_ptr<KeyboardLedViewController> screen;
};

TEST_F(KeyboardLed, FifthChangePassesWithTheReaderOfEachMachine)
{
    struct Case
    {
        const char *profile;
        const char *readerLog;
        bool alertAtStart; // the ambient-light controller's path warns at Start, the driver's at its first read
        bool alert;
    };
    const Case cases[] = {
        {"mbp15-intel-touchbar", "get keyboard brightness for newer macbooks", false, true},
        {"mbp13-sata", "get keyboard brightness for older macbooks", true, true},
        {"mbp18-apple-silicon", "getKeyboardBacklightForM1Macs", false, false},
        {"mba-m2", "getKeyboardBacklightForM1Macs", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        use(c.profile);
        marks.clear();
        sim::setKeyboardBacklightLevel(0);
        drainLoggedRecords();
        screen->startButton()->click();
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), c.readerLog, 1));
        EXPECT_EQ(screen->attachedSheet() != nullptr, c.alertAtStart);
        // 0 is no change from the "0" shown at Start; the next five readings are.
        read(0);
        EXPECT_EQ(screen->levelLabel()->text(), KeyboardLedRules::levelText(qlonglong(0)));
        EXPECT_EQ(screen->attachedSheet() != nullptr, c.alert);
        if (screen->attachedSheet()) {
            EXPECT_TRUE(screen->handImage()->isVisible());
        }
        for (int level : {10, 20, 10, 0}) {
            read(level);
            read(level); // the same level again is no change
            // Every reader's level reads alike, as the control panel shows it: in per cent.
            EXPECT_EQ(screen->levelLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_KEYBOARD_LED_PERCENT").arg(level));
            EXPECT_EQ(sim::keyboardBacklightPercent(), level);
        }
        EXPECT_EQ(screen->valueCount(), 4);
        EXPECT_EQ(marks, QStringList{"KeyboardLed:-1"});
        read(10);
        EXPECT_EQ(marks, (QStringList{"KeyboardLed:-1", "KeyboardLed:1"}));
        EXPECT_FALSE(screen->isTesting());
        EXPECT_FALSE(screen->manualSwitched());
        EXPECT_FALSE(screen->passButton()->isVisible());
    }
}

TEST_F(KeyboardLed, UnreadableLevelSwitchesToTheOperatorsJudgement)
{
    struct Case
    {
        const char *profile;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"macmini-m4", [] {}}, // Apple silicon without a backlight: the client answers nothing
        {"mbp13-sata", [] { sim::injectFailure("lmu.busy"); }},
        {"mbp15-intel-touchbar", [] { sim::removeRegistryProperty(sim::entryById("kbd-driver"), "KeyboardBacklightBrightness"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        KeyboardLedViewController::resetSharedReaderState();
        use(c.profile);
        marks.clear();
        screen->startButton()->click();
        c.breakIt();
        TimeSeam::advance(200);
        EXPECT_TRUE(screen->manualSwitched());
        EXPECT_TRUE(screen->manualTestLabel()->isVisible());
        EXPECT_EQ(screen->manualTestLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_KEYBOARD_LED_BRIGHTNESS_NOT_FOUND_HINT"));
        EXPECT_FALSE(screen->levelLabel()->isVisible());
        EXPECT_TRUE(screen->passButton()->isVisible());
        EXPECT_TRUE(screen->isTesting()) << "the count-down goes on";
        // The switch stays through a stop and the next showing; Pass works also when idle.
        screen->startButton()->click();
        screen->viewWillDisappear();
        screen->viewWillAppear();
        screen->viewDidAppear();
        EXPECT_TRUE(screen->passButton()->isVisible());
        screen->passButton()->click();
        EXPECT_EQ(marks.last(), "KeyboardLed:1");
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        // Without the operator, the time-out fails it.
        screen->startButton()->click();
        TimeSeam::advance(16'000);
        EXPECT_EQ(marks.last(), "KeyboardLed:0");
    }
}

TEST_F(KeyboardLed, DesktopWithoutBacklightFailsAtTheTimeOut)
{
    use("imac-intel");
    screen->startButton()->click();
    EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(),
                                "get keyboard brightness ERROR, no AppleLMUController or AppleHIDKeyboardEventDriverV2.", 3));
    TimeSeam::advance(15'000);
    EXPECT_EQ(marks, QStringList{"KeyboardLed:-1"});
    EXPECT_FALSE(screen->manualSwitched());
    TimeSeam::advance(1000);
    EXPECT_EQ(marks.last(), "KeyboardLed:0");
}

TEST_F(KeyboardLed, AtMostFortyNineErrorLinesPerAppearance)
{
    use("mbp13-sata");
    sim::injectFailure("lmu.read");
    const auto errorLines = [] {
        int n = 0;
        for (const LoggedRecord &r : drainLoggedRecords())
            n += r.message.startsWith("KBupdateTimerCallBack error:") && r.level == 3 ? 1 : 0;
        return n;
    };
    drainLoggedRecords();
    screen->startButton()->click();
    TimeSeam::advance(6000); // 60 failed reads
    EXPECT_EQ(errorLines(), 49);
    // The comparison keeps running: a readable level is counted again.
    sim::clearFailure("lmu.read");
    TimeSeam::advance(100);
    EXPECT_NE(screen->levelLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_KEYBOARD_LED_BRIGHTNESS_NOT_FOUND"));
    // A new appearance counts from 0 again.
    screen->viewWillDisappear();
    screen->viewWillAppear();
    screen->viewDidAppear();
    sim::injectFailure("lmu.read");
    drainLoggedRecords();
    screen->startButton()->click();
    TimeSeam::advance(1000);
    EXPECT_EQ(errorLines(), 10);
}

TEST_F(KeyboardLed, NegativeDriverLevelIsNotAvailableAndMovesOnDuringAnAutoRun)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        use("mbp15-intel-touchbar");
        marks.clear();
        delegate.setSelectedRow(2);
        AutoRunControl::AutoRun()->setRunning(running);
        if (!running)
            screen->startButton()->click();
        ASSERT_TRUE(screen->isTesting());
        sim::setRegistryProperty(sim::entryById("kbd-driver"), "KeyboardBacklightBrightness", -1);
        TimeSeam::advance(100);
        EXPECT_EQ(marks.last(), "KeyboardLed:-2");
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        QCoreApplication::processEvents();
        EXPECT_EQ(row(), running ? 4 : 2);
        AutoRunControl::AutoRun()->setRunning(false);
    }
}

// A key of the keyboard as the window system hands it to the program's window.
void pressKey(QWindow *window, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

TEST_F(KeyboardLed, BrightnessKeysChangeTheLevel)
{
    use("mbp15-intel-touchbar");
    sim::setRealInput(true);
    sim::setKeyboardBacklightLevel(40);
    QWindow *window = screen->windowHandle();
    ASSERT_NE(window, nullptr);
    pressKey(window, Qt::Key_KeyboardBrightnessUp);
    EXPECT_EQ(sim::keyboardBacklightLevel(), 50);
    pressKey(window, Qt::Key_KeyboardBrightnessDown);
    pressKey(window, Qt::Key_KeyboardBrightnessDown);
    EXPECT_EQ(sim::keyboardBacklightLevel(), 30);
    // Five changes by the keys pass the test.
    screen->startButton()->click();
    TimeSeam::advance(100);
    for (int i = 0; i < 5 && screen->isTesting(); ++i) {
        pressKey(window, i % 2 ? Qt::Key_KeyboardBrightnessDown : Qt::Key_KeyboardBrightnessUp);
        TimeSeam::advance(100);
    }
    EXPECT_EQ(marks.last(), "KeyboardLed:1");
}

} // namespace
