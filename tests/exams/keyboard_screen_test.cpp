// The keyboard screen, driven by simulated key events and HID values: the whole picture pressed
// once passes and sends the layout's test log, a missing key (the A key too) fails at the
// time-out, excluded and repeated keys change nothing, the layout follows the language and the
// Touch ID sensor, the Touch Bar row (TOUCH_BAR the number 1) is counted in advance, F11 and F12
// come through the HID manager, and the side list is locked exactly while the test runs.
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "exams/input/keyboard_view_controller.h"
#include "platform/sim_control.h"
#include "support/exam_service_fixture.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;
using namespace keyboard_test;

bool isModifier(int code)
{
    return code >= 54 && code <= 63;
}

// A key as the Mac reports it: modifiers by a flags change, the others by a key down.
void press(int code)
{
    if (isModifier(code))
        sim::injectFlagsChanged(code, 0);
    else
        sim::injectKeyDown(code);
}

QList<int> pictureCodes(Layout layout)
{
    QList<int> codes;
    for (const KeyCap &key : layoutKeys(layout))
        codes.append(key.code);
    return codes;
}

class KeyboardScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
        sim::setPreferredLanguages({QStringLiteral("en-US")});
        NotificationCenter::defaultCenter().reset();
        NotificationCenter::defaultCenter().addObserver(&observer, "tabUpdated", [this](const QVariantMap &) { ++tabPosts; });
        delegate.setAllKeys({"Keyboard", "separator", "TouchPad"});
        delegate.setCheckKeys({-1, -3, -1});
        deviceInfo.setProperty("sysSerialNumber", QStringLiteral("C02KEYBOARD1"));
        delegate.setDeviceInfo(&deviceInfo);
        delegate.setExamToken(QStringLiteral("token-kb"));
    }
    void TearDown() override
    {
        if (screen && screen->isShown())
            screen->viewWillDisappear();
        screen.reset();
        NotificationCenter::defaultCenter().reset();
        sim::reset();
        ScreenTestBase::TearDown();
    }
    // The screen reads the machine when it is made.
    void make()
    {
        screen = std::make_unique<KeyboardViewController>();
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    void pressAll(const QList<int> &codes)
    {
        for (int code : codes)
            press(code);
    }
    QList<int> litCodes() const
    {
        QList<int> lit;
        for (QLabel *view : screen->shownPicture()->keysView()->findChildren<QLabel *>())
            if (KeyboardPictureView::isLit(view))
                lit.append(KeyboardPictureView::tagOf(view));
        return lit;
    }

    QObject deviceInfo;
    QObject observer;
    int tabPosts = 0;
    std::unique_ptr<KeyboardViewController> screen;
};

TEST_F(KeyboardScreen, WholeKeyboardPassesAndSendsTheLayoutLog)
{
    ExamServiceFixture service;
    make();
    ASSERT_EQ(screen->layout(), ANSI);
    ASSERT_FALSE(screen->hasPowerButton()) << "a Touch ID machine";
    EXPECT_FALSE(screen->shownPicture()->powerButtonImage()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->layoutLabel()->text(), "ANSI");
    screen->startButton()->click();
    EXPECT_EQ(delegate.LockPanel(), 1);
    EXPECT_TRUE(screen->nextButton()->isVisibleTo(screen.get()));

    QList<int> codes = pictureCodes(ANSI);
    const int last = codes.takeLast();
    pressAll(codes);
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(litCodes().size(), codes.size());
    press(last);
    EXPECT_EQ(marks, (QStringList{"Keyboard:-1", "Keyboard:1"}));
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_FALSE(screen->nextButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    EXPECT_EQ(screen->keyboardCheckCount(), expectedSum(ANSI, false) + 127);

    ASSERT_TRUE(service.waitForRequests(exam_service::kPathExamLogUpload, 1));
    const auto logs = service.service().requestsTo(exam_service::kPathExamLogUpload);
    ASSERT_EQ(logs.size(), 1u);
    const nlohmann::json &body = logs[0].body;
    EXPECT_EQ(body.size(), 4u) << "no outer RESULT: " << body.dump();
    EXPECT_EQ(body.value("EXAM", ""), "Keyboard_Layout");
    EXPECT_EQ(body.value("IMEI", ""), "C02KEYBOARD1");
    EXPECT_EQ(body.value("EXAM_TOKEN", ""), "token-kb");
    const nlohmann::json entry = nlohmann::json::parse(body.value("EXAM_LOG_JSON", std::string("null")));
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0]["EXAM"], "Keyboard_Layout");
    EXPECT_EQ(entry[0]["RESULT"], 1);
    EXPECT_EQ(entry[0]["REASON"], "");
    const nlohmann::json &data = entry[0]["DATA"];
    ASSERT_EQ(data.size(), 3u) << data.dump();
    EXPECT_EQ(data[0]["Keyboard_Layout"], 0);
    EXPECT_EQ(data[1]["Language_OS"], "en-US");
    EXPECT_TRUE(data[2]["localeIdentifier"].is_string());
}

TEST_F(KeyboardScreen, AMissingKeyFailsAtTheTimeOut)
{
    make();
    // The A key adds 0 to the sum, so the sum alone would pass without it.
    for (int missing : {0, 49, 63, 124}) {
        SCOPED_TRACE(missing);
        marks.clear();
        screen->startButtonPressed();
        QList<int> codes = pictureCodes(ANSI);
        codes.removeOne(missing);
        pressAll(codes);
        EXPECT_TRUE(screen->isTesting());
        EXPECT_EQ(marks, QStringList{"Keyboard:-1"});
        TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
        EXPECT_EQ(marks, (QStringList{"Keyboard:-1", "Keyboard:0"}));
        EXPECT_EQ(delegate.LockPanel(), 0);
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusFailed);
    }
    // Pressing the A key last completes the keyboard.
    screen->startButtonPressed();
    QList<int> codes = pictureCodes(ANSI);
    codes.removeOne(0);
    pressAll(codes);
    ASSERT_TRUE(passes(screen->keyboardCheckCount(), screen->sumKeycode()));
    EXPECT_TRUE(screen->isTesting()) << "the sum is there, the A key is not";
    press(0);
    EXPECT_EQ(marks.last(), "Keyboard:1");
}

TEST_F(KeyboardScreen, ExcludedRepeatedAndIdleKeysChangeNothing)
{
    make();
    press(12); // idle: not counted
    screen->startButtonPressed();
    EXPECT_TRUE(screen->keyboardCheckArray().isEmpty());
    for (int code : {76, 115, 116, 117, 119, 121, 255, -1})
        press(code);
    EXPECT_TRUE(screen->keyboardCheckArray().isEmpty());
    press(12);
    QLabel *q = screen->keyViewsWithTag(12).value(0);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(KeyboardPictureView::isLit(q));
    EXPECT_EQ(screen->keycodeLabel()->text(), "12");
    KeyboardPictureView::setLit(q, false);
    press(12); // again: counted once, lit again
    EXPECT_TRUE(KeyboardPictureView::isLit(q));
    EXPECT_EQ(screen->keyboardCheckArray(), QList<int>{12});
    EXPECT_EQ(screen->keyboardCheckCount(), 12);

    // Any key restarts the count-down, counted or not.
    TimeSeam::advance(5000);
    press(115);
    EXPECT_EQ(screen->currentCountDownTime(), screen->countDownTime());

    // A new start clears the keys.
    screen->startButtonPressed();
    screen->startButtonPressed();
    EXPECT_TRUE(screen->keyboardCheckArray().isEmpty());
    EXPECT_FALSE(KeyboardPictureView::isLit(q));
}

TEST_F(KeyboardScreen, LayoutFollowsLanguageAndTouchIdAndChangesInTurn)
{
    sim::setPreferredLanguages({QStringLiteral("ja-JP")});
    make();
    EXPECT_EQ(screen->layout(), JIS);
    EXPECT_EQ(screen->sumKeycode(), 3819);
    EXPECT_EQ(screen->layoutLabel()->text(), "JIS");
    EXPECT_EQ(screen->languageOS(), "ja-JP");

    screen->startButtonPressed();
    ASSERT_EQ(delegate.LockPanel(), 1);
    screen->changeLayoutButton()->click();
    EXPECT_FALSE(screen->isTesting()) << "a change stops the test";
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_EQ(screen->layout(), ISO);
    EXPECT_EQ(screen->sumKeycode(), 3547);
    EXPECT_TRUE(screen->shownPicture()->isVisibleTo(screen.get()));
    screen->changeLayoutButton()->click();
    EXPECT_EQ(screen->layout(), ANSI);
    EXPECT_EQ(screen->sumKeycode(), 3537);
    EXPECT_EQ(screen->layoutLabel()->text(), "ANSI");

    // The ISO picture passes with its own keys.
    screen->changeLayoutButton()->click();
    screen->changeLayoutButton()->click();
    screen->startButtonPressed();
    pressAll(pictureCodes(ISO));
    EXPECT_EQ(marks.last(), "Keyboard:1");

    // Without a Touch ID sensor the machine has a power key, which must be pressed too.
    screen.reset();
    sim::setPolicyCheck(platform::AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {false, -6});
    sim::setPreferredLanguages({QStringLiteral("en-GB")});
    make();
    EXPECT_TRUE(screen->hasPowerButton());
    EXPECT_EQ(screen->sumKeycode(), 3664);
    EXPECT_TRUE(screen->shownPicture()->powerButtonImage()->isVisibleTo(screen.get()));
    screen->startButtonPressed();
    pressAll(pictureCodes(ANSI));
    EXPECT_TRUE(screen->isTesting());
    press(127);
    EXPECT_EQ(marks.last(), "Keyboard:1");
}

TEST_F(KeyboardScreen, ThePowerKeyLightsAndStaysDarkWhileItIsTheKeyMissing)
{
    sim::setPolicyCheck(platform::AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {false, -6});
    make();
    ASSERT_TRUE(screen->hasPowerButton());
    QLabel *power = screen->shownPicture()->powerButtonImage();
    ASSERT_TRUE(power->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->keyBoardArray().size(), layoutKeys(ANSI).size() + 1);

    // Every other key typed: the power key is the one left dark, and the time-out fails.
    screen->startButtonPressed();
    pressAll(pictureCodes(ANSI));
    EXPECT_EQ(litCodes().size(), pictureCodes(ANSI).size());
    EXPECT_FALSE(KeyboardPictureView::isLit(power));
    TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
    EXPECT_EQ(marks.last(), "Keyboard:0");

    // Pressed, it lights like any key; a new run clears it.
    screen->startButtonPressed();
    press(127);
    EXPECT_TRUE(KeyboardPictureView::isLit(power));
    screen->startButtonPressed();
    screen->startButtonPressed();
    EXPECT_FALSE(KeyboardPictureView::isLit(power));
}

TEST(KeyboardPicture, ThePowerKeyDrawsItsSymbolWhateverTheFonts)
{
    KeyboardPictureView picture(ANSI);
    QLabel *power = picture.powerButtonImage();
    EXPECT_EQ(KeyboardPictureView::tagOf(power), 127);
    KeyboardPictureView::setLit(power, true);
    power->resize(200, 120); // large enough to probe the drawing
    const QImage image = power->grab().toImage();
    const QPointF c = QRectF(power->contentsRect()).center();
    const double r = std::min(power->contentsRect().width(), power->contentsRect().height()) * 0.28;
    const auto dark = [&](double x, double y) { return qGray(image.pixel(QPointF(x, y).toPoint())) < 100; };
    const auto orange = [&](double x, double y) {
        const QColor px = image.pixelColor(QPointF(x, y).toPoint());
        return px.red() > 200 && px.green() > 110 && px.blue() < 80;
    };
    // A ring ...
    EXPECT_TRUE(dark(c.x() - r, c.y()));
    EXPECT_TRUE(dark(c.x() + r, c.y()));
    EXPECT_TRUE(dark(c.x(), c.y() + r));
    // ... empty inside, open at the top ...
    EXPECT_TRUE(orange(c.x() - r / 2, c.y() + r / 3));
    EXPECT_TRUE(orange(c.x() + r * 0.34, c.y() - r * 0.94));
    // ... with a bar through the opening down to the middle, on the lit key's orange.
    EXPECT_TRUE(dark(c.x(), c.y() - r * 0.6));
    EXPECT_TRUE(dark(c.x(), c.y() - r * 1.1));
    EXPECT_TRUE(orange(5, 5));
}

TEST_F(KeyboardScreen, TouchBarRowCountsInAdvanceAndIsHidden)
{
    delegate.setMacBookInfoDict({{"TOUCH_BAR", 1}});
    make();
    screen->startButtonPressed();
    int rowSum = 0;
    for (int code : touchBarKeyCodes())
        rowSum += code;
    EXPECT_EQ(screen->keyboardCheckCount(), rowSum);
    EXPECT_EQ(screen->keyboardCheckArray().size(), 13);
    for (QLabel *view : screen->keyViewsWithTag(122))
        EXPECT_FALSE(view->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->keyBoardArray().size(), layoutKeys(ANSI).size() - 13);
    EXPECT_FALSE(screen->f11HelpButton()->isVisibleTo(screen.get()));
    // The page still says what to do, and where the function row went.
    EXPECT_TRUE(screen->hintLabel()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->hintLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_KEYBOARD_HINT_TOUCH_BAR"));

    QList<int> codes = pictureCodes(ANSI);
    for (int code : touchBarKeyCodes())
        codes.removeOne(code);
    pressAll(codes);
    EXPECT_EQ(marks.last(), "Keyboard:1");
}

TEST_F(KeyboardScreen, OnlyTheNumberOneIsATouchBar)
{
    struct Case
    {
        const char *name;
        QVariant flag; // invalid: the key is missing
        bool touchBar;
    };
    const Case cases[] = {
        {"number 1", 1, true},
        {"number 1.0", 1.0, true},
        {"text 1", QStringLiteral("1"), false},
        {"number 0", 0, false},
        {"missing", QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate.setMacBookInfoDict(c.flag.isValid() ? QVariantMap{{"TOUCH_BAR", c.flag}} : QVariantMap{});
        dropScreen(screen);
        make();
        screen->startButtonPressed();
        EXPECT_EQ(screen->keyboardCheckArray().size(), c.touchBar ? 13 : 0);
        EXPECT_EQ(screen->keyBoardArray().size(), layoutKeys(ANSI).size() - (c.touchBar ? 13 : 0));
        EXPECT_EQ(screen->f11HelpButton()->isVisibleTo(screen.get()), !c.touchBar);
    }
}

TEST_F(KeyboardScreen, F11AndF12CountThroughTheHidManager)
{
    make();
    sim::pressHidKey(platform::HidUsage::f11); // idle: nothing
    screen->startButtonPressed();
    EXPECT_TRUE(screen->keyboardCheckArray().isEmpty());
    sim::pressHidKey(platform::HidUsage::f11); // press and release: counted once
    sim::pressHidKey(platform::HidUsage::f12);
    sim::pressHidKey(4); // the A key's usage: not read here
    EXPECT_EQ(screen->keyboardCheckArray(), (QList<int>{103, 111}));
    EXPECT_EQ(litCodes(), (QList<int>{103, 111}));

    // Every other key by key events, F11 and F12 only through the HID manager: a pass.
    QList<int> codes = pictureCodes(ANSI);
    codes.removeOne(103);
    codes.removeOne(111);
    pressAll(codes);
    EXPECT_EQ(marks.last(), "Keyboard:1");

    // Leaving the page closes the manager.
    screen->viewWillDisappear();
    EXPECT_EQ(sim::deliverHidValue({7, 68, 1}), 0);
}

TEST_F(KeyboardScreen, EveryWayOutUnlocksAndTheRunMovesByPage)
{
    make();
    // Stop.
    screen->startButtonPressed();
    EXPECT_EQ(delegate.LockPanel(), 1);
    screen->startButtonPressed();
    EXPECT_EQ(delegate.LockPanel(), 0);
    // Next: the next page, nothing recorded.
    screen->startButtonPressed();
    screen->nextButton()->click();
    EXPECT_EQ(delegate.LockPanel(), 0);
    EXPECT_EQ(tabPosts, 1);
    EXPECT_EQ(marks, (QStringList{"Keyboard:-1", "Keyboard:-1"}));
    screen->viewWillDisappear();

    // During an auto run the test starts on appearance; the pass and the time-out move by page.
    AutoRunControl::AutoRun()->setRunning(true);
    screen->viewWillAppear();
    screen->viewDidAppear();
    ASSERT_TRUE(screen->isTesting());
    EXPECT_EQ(delegate.LockPanel(), 1);
    pressAll(pictureCodes(ANSI));
    EXPECT_EQ(marks.last(), "Keyboard:1");
    EXPECT_EQ(tabPosts, 2);
    screen->startButtonPressed();
    TimeSeam::advance((AutoRunControl::defaultStartSecond + 1) * 1000);
    EXPECT_EQ(marks.last(), "Keyboard:0");
    EXPECT_EQ(tabPosts, 3);
    EXPECT_EQ(delegate.LockPanel(), 0);
    AutoRunControl::AutoRun()->setRunning(false);
}

TEST_F(KeyboardScreen, F11HelpOpensTheInputMonitoringSettings)
{
    make();
    screen->f11HelpButton()->click();
    EXPECT_EQ(sim::openedUrls(),
              QStringList{"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"});
}

} // namespace
