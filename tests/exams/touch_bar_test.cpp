// The Touch Bar screen: the slider at 100.0 passes and 99.9 does not; only "MiniCustomized" and
// "FullCustomized" change, only on Start on a model with a Touch Bar, and they come back at every
// end; the test bar goes with the page and its slider counts only while testing; not available on
// models without one.
#include "exams/input/touch_bar_view_controller.h"
#include "platform/sim_control.h"
#include "platform/user_defaults.h"
#include "support/screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;
// The defaults domain whose MiniCustomized and FullCustomized lists the screen empties on Start
// and puts back at every end; stripAsBefore and stripEmptied both read it.
const QString kDomain = "com.apple.controlstrip";
// The identifier of the one item the test bar shows; sim::touchBarSlide finds the slider by it and
// returns false once the bar is gone.
const QString kSlider = TouchBarViewController::kSliderIdentifier;

// Fixture that builds a TouchBarViewController on a simulated Touch Bar MacBook Pro with TOUCH_BAR
// set to 1, so a test starts on an available model unless it changes the profile or the model
// facts and calls make again.
class TouchBarScreen : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        // allKeys and checkKeys go in step: TouchBar is the row at index 2 between two separators
        // that carry -3, and every real row starts at -1.
        delegate.setAllKeys({"ForceTouch", "separator", "TouchBar", "separator", "TouchID"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict({{"TOUCH_BAR", 1}});
        // use comes before make, so the snapshot in original and the new screen both see the
        // profile in force.
        use("mbp15-intel-touchbar");
        make();
    }
    void TearDown() override
    {
        dropScreen(screen);
        // The auto run flag goes off before the next test, because with it on, appearing starts
        // the test at once (see HandOverAfterPass...).
        AutoRunControl::AutoRun()->setRunning(false);
        sim::reset();
        ScreenTestBase::TearDown();
    }
    void use(const char *profile)
    {
        // A fatal assertion here returns only from use, not from the calling test, which carries
        // on with whatever profile was loaded before.
        ASSERT_TRUE(sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile)));
        // original stays empty when the profile has no control-strip domain; stripAsBefore then
        // requires that there still be none.
        original = platform::userDefaults().domain(kDomain);
    }
    void make()
    {
        // The old screen gets viewWillDisappear before it is replaced, which
        // EveryEndRestoresOnlyTheTwoKeys shows puts the strip back, so each new screen starts from
        // the original defaults.
        if (screen && screen->isShown())
            screen->viewWillDisappear();
        screen = std::make_unique<TouchBarViewController>();
        // A fixed frame, so OutcomeTableOnThreeMachines can check that the strip docks right under
        // it and matches its width.
        screen->resize(600, 300);
        screen->move(100, 50);
        screen->show();
        // Appear in the order the page host uses; during an auto run this is where the test
        // starts.
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Compares the whole domain, so a changed third key, or a domain created where none was, fails
    // it.
    bool stripAsBefore() const { return platform::userDefaults().domain(kDomain) == original; }
    bool stripEmptied() const
    {
        const auto domain = platform::userDefaults().domain(kDomain);
        // toList of a missing key is also empty, so the contains check tells an emptied key from
        // one that is not there at all.
        return domain && domain->value("MiniCustomized").toList().isEmpty()
               && domain->value("FullCustomized").toList().isEmpty() && domain->contains("MiniCustomized");
    }
    // -99 when no row is selected, so a test expecting 2 or 4 fails plainly instead of matching a
    // default.
    int row() const { return delegate.SelectedRow().value_or(-99); }

    std::optional<QVariantMap> original;
    std::unique_ptr<TouchBarViewController> screen;
};

TEST_F(TouchBarScreen, OutcomeTableOnThreeMachines)
{
    struct Case
    {
        const char *profile;
        // Only the first case, an integer 1 on 13.4.1, is available; the same machine on 10.12.1,
        // the text "1", a 0 and a missing flag all end not available.
        QVariant flag; // TOUCH_BAR; invalid: missing
        int os[3];
        bool available;
    };
    const Case cases[] = {
        {"mbp15-intel-touchbar", 1, {13, 4, 1}, true},
        {"mbp15-intel-touchbar", 1, {10, 12, 1}, false},
        {"mbp15-intel-touchbar", QStringLiteral("1"), {13, 4, 1}, false},
        {"mbp18-apple-silicon", 0, {13, 4, 1}, false},
        {"imac-intel", QVariant(), {13, 4, 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.flag.toString().toStdString() + " " + std::to_string(c.os[1]));
        use(c.profile);
        sim::setOsVersion(c.os[0], c.os[1], c.os[2]);
        // An invalid flag gives an empty map, so TOUCH_BAR is missing rather than present with a
        // null value.
        delegate.setMacBookInfoDict(c.flag.isValid() ? QVariantMap{{"TOUCH_BAR", c.flag}} : QVariantMap{});
        make();
        // Cleared after make, so only the marks of this Start are compared.
        marks.clear();
        // The defaults writes so far; on the not-available path Start must add none.
        const qsizetype writes = sim::defaultsWriteLog().size();
        screen->startButton()->click();
        if (!c.available) {
            EXPECT_EQ(marks, (QStringList{"TouchBar:-1", "TouchBar:-2"}));
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
            // A not-available Start still leaves the screen testing, so the second click below is
            // a Stop and the status stays not available.
            EXPECT_TRUE(screen->isTesting()) << "the next press is a Stop";
            EXPECT_EQ(sim::defaultsWriteLog().size(), writes) << "the control strip is left alone";
            EXPECT_EQ(sim::controlStripRestarts(), 0);
            EXPECT_TRUE(sim::touchBarItems().isEmpty());
            // 30 seconds is past the 16-second time-out used elsewhere, yet no "TouchBar:0" is
            // added: marks stay at two.
            TimeSeam::advance(30'000);
            EXPECT_EQ(marks.size(), 2) << "the count-down stopped";
            screen->startButton()->click();
            EXPECT_FALSE(screen->isTesting());
            EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
            continue;
        }
        // On the one available case, Start empties both lists and restarts the control strip once.
        EXPECT_TRUE(stripEmptied());
        EXPECT_EQ(sim::controlStripRestarts(), 1);
        EXPECT_EQ(sim::touchBarItems(), QStringList{kSlider});
        // The strip is docked under the window.
        QWidget *strip = sim::touchBarStrip();
        ASSERT_NE(strip, nullptr);
        // frameGeometry().bottom() is the frame's last pixel row, hence the +1 for the strip's
        // first row.
        EXPECT_EQ(strip->geometry().top(), screen->frameGeometry().bottom() + 1);
        EXPECT_EQ(strip->width(), screen->frameGeometry().width());
        ASSERT_TRUE(sim::touchBarSlide(kSlider, 99.9));
        // 99.9 shows as 99 on the indicator, so it is not rounded up, and no verdict is given.
        EXPECT_EQ(screen->indicator()->value(), 99);
        EXPECT_EQ(marks, QStringList{"TouchBar:-1"});
        ASSERT_TRUE(sim::touchBarSlide(kSlider, 100.0));
        EXPECT_EQ(marks, (QStringList{"TouchBar:-1", "TouchBar:1"}));
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        EXPECT_TRUE(stripAsBefore());
        // Putting the strip back costs a second restart, and the later slides cause no third.
        EXPECT_EQ(sim::controlStripRestarts(), 2);
        // After the pass the slider no longer counts.
        sim::touchBarSlide(kSlider, 50);
        sim::touchBarSlide(kSlider, 100);
        EXPECT_EQ(marks.size(), 2);
        EXPECT_EQ(sim::controlStripRestarts(), 2);
    }
}

TEST_F(TouchBarScreen, EveryEndRestoresOnlyTheTwoKeys)
{
    // A third key in the domain that the screen must leave alone; the snapshot is retaken so
    // original includes it.
    platform::userDefaults().setValue(kDomain, "PresentationModeGlobal", "fullControlStrip");
    original = platform::userDefaults().domain(kDomain);
    // The six ways a test ends: Stop, Fail, the 16-second time-out, leaving the page, the
    // application's aboutToQuit and destroying the screen; every one must restore the strip.
    const std::function<void()> ends[] = {
        [&] { screen->startButton()->click(); }, // Stop
        [&] { screen->FailButtonPressed(); },
        [&] { TimeSeam::advance(16'000); },
        [&] { screen->viewWillDisappear(); },
        [&] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection); },
        [&] { screen.reset(); },
    };
    int i = 0;
    for (const auto &end : ends) {
        SCOPED_TRACE(i++);
        make();
        screen->startButton()->click();
        ASSERT_TRUE(stripEmptied());
        // While the two lists are empty, the third key keeps its value.
        ASSERT_EQ(platform::userDefaults().value(kDomain, "PresentationModeGlobal"), "fullControlStrip");
        end();
        EXPECT_TRUE(stripAsBefore());
    }
    // Only the two keys were ever written.
    for (const sim::DefaultsWrite &write : sim::defaultsWriteLog()) {
        if (write.domain == kDomain && !write.key.isEmpty() && write.key != "PresentationModeGlobal") {
            EXPECT_TRUE(write.key == "MiniCustomized" || write.key == "FullCustomized") << write.key.toStdString();
        }
    }
}

TEST_F(TouchBarScreen, NoControlStripDomainIsCreatedAndRemovedAgain)
{
    // With no domain at all, Start still creates one holding the two empty lists, and the pass
    // must remove the whole domain again rather than leave empty keys behind.
    platform::userDefaults().removeDomain(kDomain);
    original = std::nullopt;
    screen->startButton()->click();
    EXPECT_TRUE(stripEmptied());
    sim::touchBarSlide(kSlider, 100);
    EXPECT_EQ(marks.last(), "TouchBar:1");
    EXPECT_FALSE(platform::userDefaults().domain(kDomain).has_value());
}

TEST_F(TouchBarScreen, TheBarGoesWithThePageAndCountsOnlyWhileTesting)
{
    screen->startButton()->click();
    // Stopped before the slide: the indicator still moves to 100, but no mark is added.
    screen->startButton()->click(); // Stop
    sim::touchBarSlide(kSlider, 100);
    EXPECT_EQ(marks, QStringList{"TouchBar:-1"}) << "no verdict while no test runs";
    EXPECT_EQ(screen->indicator()->value(), 100) << "the indicator still mirrors the slider";

    // A new Start, then leaving the page, takes the item and the strip away and puts the defaults
    // back.
    screen->startButton()->click();
    screen->viewWillDisappear();
    EXPECT_TRUE(sim::touchBarItems().isEmpty());
    EXPECT_EQ(sim::touchBarStrip(), nullptr);
    EXPECT_FALSE(sim::touchBarSlide(kSlider, 100));
    EXPECT_TRUE(stripAsBefore());
}

TEST_F(TouchBarScreen, HandOverAfterPassTimeOutAndNotAvailableDuringAnAutoRun)
{
    // With the auto run on, make's appear starts the test by itself.
    AutoRunControl::AutoRun()->setRunning(true);
    make();
    ASSERT_TRUE(screen->isTesting());
    sim::touchBarSlide(kSlider, 100);
    // The pass alone leaves the selection on the TouchBar row; the move to row 4 is queued and
    // happens only in processEvents.
    EXPECT_EQ(row(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 4);

    make();
    // The time-out fails the test and moves on just as a pass does.
    TimeSeam::advance(16'000);
    EXPECT_EQ(marks.last(), "TouchBar:0");
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 4);

    // An empty info dict makes the model not available at appear, and that moves on too.
    delegate.setMacBookInfoDict({});
    make();
    EXPECT_EQ(marks.last(), "TouchBar:-2");
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 4);

    // Fail stays.
    AutoRunControl::AutoRun()->setRunning(false);
    delegate.setMacBookInfoDict({{"TOUCH_BAR", 1}});
    make();
    screen->startButton()->click();
    screen->FailButtonPressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), 2);
}

} // namespace
