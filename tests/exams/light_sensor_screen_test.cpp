// The ambient light screen on simulated Macs: the Intel raw-value table, five changes passing on
// Apple silicon and on Intel, busy reads skipped, other read errors counted as no reading, an
// unopenable sensor failing at the time-out, no sensor value at all not available, and the
// notice starting the reading only when answered; the control panel's light covered and set.
#include "exams/ports/light_sensor_view_controller.h"

#include "platform/io_return.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/sim_sensors_control.h"
#include "support/exam_service_fixture.h"
#include "support/log_records_capture.h"
#include "support/machine_screen_test_base.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <memory>

namespace {

namespace sim = platform::sim;
using LightSensorRules::readingFromRaw;

// The table pins readingFromRaw at a few points: zero, a small raw value that still reads 0, and
// growing values whose readings are all even. Raw 100000 giving 6 is the first value the Intel
// machine shows in FiveChangesPassOnAppleSiliconAndOnIntel, and raw 50000 giving 2 is what the
// busy-read test waits for.
TEST(LightSensorRules, IntelRawValuesBecomeDoubledWholeLux)
{
    const struct
    {
        quint64 raw;
        qint64 reading;
    } cases[] = {{0, 0}, {4872, 0}, {50000, 2}, {100000, 6}, {1000000, 70}};
    for (const auto &c : cases)
        EXPECT_EQ(readingFromRaw(c.raw), c.reading) << c.raw;
}

// Marks reach the fixture as "key:mark" strings. LightSensor sits between two separators marked
// -3, and -1 means not yet judged.
class LightSensorScreen : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        delegate.setAllKeys({"Camera", "separator", "LightSensor", "separator", "Display"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // The shared reading is cleared before every test, and use() clears it again once the
        // machine is chosen.
        LightSensorViewController::setSharedReading(std::nullopt);
    }
    void TearDown() override
    {
        // The screen goes before the base tear-down. LeavesTheDefaultMacBehind checks that the
        // base tear-down puts the default machine back.
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }
    // The processor name is set before the screen is built, so the new screen is made on the
    // chosen machine. Each call replaces the screen left by an earlier call.
    void use(const char *profile, const char *processor)
    {
        useMachine(profile);
        deviceInfo.setProperty("sysProcessorName", processor);
        LightSensorViewController::setSharedReading(std::nullopt);
        screen = std::make_unique<LightSensorViewController>();
        screen->show();
        appear(*screen);
    }
    // Start only attaches the notice sheet with the hand image. Answering with 1000 closes it and
    // hides the hand. OnlyAnAnsweredNoticeStartsTheReading shows that nothing is read without this
    // answer.
    void startAndAnswerTheNotice()
    {
        screen->startButtonPressed();
        ASSERT_NE(screen->attachedSheet(), nullptr);
        EXPECT_TRUE(screen->handImage()->isVisible());
        answerSheet(*screen, 1000);
        EXPECT_FALSE(screen->handImage()->isVisible());
    }
    // One tick moves virtual time by one read interval. The tests tick twice after each change of
    // light before they look at the label.
    static void tick() { TimeSeam::advance(LightSensorViewController::kReadIntervalMs); }
    QString shown() const { return screen->ambientBrightnessLabel()->text(); }

    std::unique_ptr<LightSensorViewController> screen;
};

// A test that chose another Mac hands the next test the default one.
TEST(LightSensorScreenFixture, LeavesTheDefaultMacBehind)
{
    // The fixture's SetUp, TestBody and TearDown run by hand inside a plain test, so the machine
    // left behind can be checked after the tear-down.
    struct OnAppleSilicon : LightSensorScreen
    {
        void TestBody() override { use("mbp18-apple-silicon", "Apple M1 Pro"); }
        void runWithFixture()
        {
            SetUp();
            TestBody();
            TearDown();
        }
    };
    OnAppleSilicon test;
    test.runWithFixture();
    EXPECT_EQ(sim::currentProfileFile(), QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("TESSIV_MACHINE"));
}

TEST_F(LightSensorScreen, FiveChangesPassOnAppleSiliconAndOnIntel)
{
    // Each machine has a light setter taking a step number. Apple silicon sets lux 100+i, so step
    // 0 shows 100. Intel sets raw 100000+50000·i, so step 0 is raw 100000, which the rule table
    // reads as 6.
    const struct
    {
        const char *profile, *processor;
        std::function<void(int)> light;
        double firstShown;
    } machines[] = {
        {"mbp18-apple-silicon", "Apple M1 Pro", [](int i) { sim::setDisplayServicesProperty("AggregatedLux", 100.0 + i); }, 100},
        {"mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", [](int i) { sim::setLightSensorRaw(100000 + 50000 * quint64(i)); }, 6},
    };
    for (const auto &m : machines) {
        SCOPED_TRACE(m.profile);
        // Marks are cleared so each machine is judged on its own run.
        marks.clear();
        use(m.profile, m.processor);
        m.light(0);
        startAndAnswerTheNotice();
        tick();
        tick();
        // The label is the reading's own text; its unit is a label of its own.
        EXPECT_EQ(shown(), QString::number(m.firstShown)) << "the first reading is the first change";
        const auto *unit = screen->findChild<QLabel *>("AmbientBrightnessUnitLabel");
        ASSERT_TRUE(unit);
        EXPECT_TRUE(unit->isVisibleTo(screen.get()));
        EXPECT_EQ(unit->text(), "lx");
        // The same reading again counts nothing; a return to an earlier value counts.
        tick();
        // Three more ticks at the same light leave the count at one.
        EXPECT_EQ(screen->ambientBrightnessValueCount(), 1);
        // Steps 1, 0 and 1 each differ from the reading before, so the count goes from 1 to 4,
        // even though 0 and 1 were seen earlier. Four changes are not yet a pass, so the mark
        // stays -1.
        for (int change : {1, 0, 1}) {
            m.light(change);
            tick();
            tick();
        }
        EXPECT_EQ(screen->ambientBrightnessValueCount(), 4);
        EXPECT_EQ(marks, QStringList{"LightSensor:-1"});
        // Step 2 is the fifth change: the mark becomes 1 and reading stops.
        m.light(2);
        tick();
        tick();
        EXPECT_EQ(marks, (QStringList{"LightSensor:-1", "LightSensor:1"}));
        EXPECT_FALSE(screen->isReading()) << "the pass ends every reading";
        screen->viewWillDisappear();
    }
}

// The control panel's light, as a person uses it: one Cover passes the exam (the light falls to
// almost dark and comes back, changing the reading again and again), and the panel shows the
// reading the screen shows, on Apple silicon and on Intel (whose readings come in steps of 2 lux).
TEST_F(LightSensorScreen, ThePanelsCoverPassesAndThePanelReadsAsTheScreen)
{
    const struct
    {
        const char *profile, *processor;
    } machines[] = {{"mbp18-apple-silicon", "Apple M1 Pro"}, {"mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H"}};
    for (const auto &m : machines) {
        SCOPED_TRACE(m.profile);
        marks.clear();
        use(m.profile, m.processor);
        QWidget *panel = sim::openControlPanel();
        auto *slider = panel->findChild<QSlider *>("ambientLight");
        auto *reading = panel->findChild<QLabel *>("ambientLightReading");
        auto *cover = panel->findChild<QPushButton *>("ambientLightCover");
        ASSERT_TRUE(slider && reading && cover);
        // Two ticks let the screen read the panel's light. Then the panel's label must equal the
        // screen's number plus " lx".
        const auto agree = [&] {
            tick();
            tick();
            EXPECT_EQ(reading->text(), shown() + " lx") << "the page and the panel read the light alike, in lux";
        };
        startAndAnswerTheNotice();
        agree();

        // The hand goes over the sensor and away again; the screen reads at each change.
        const double before = sim::ambientLight();
        // The wait ticks twice each time the simulated light moves, so the screen reads every
        // step. It notes whether the light fell to 2 or below, and it ends once dark has been seen
        // and the light is back at the starting value.
        double seen = before;
        bool dark = false;
        cover->click();
        EXPECT_TRUE(waitUntil([&] {
            if (sim::ambientLight() != seen) {
                seen = sim::ambientLight();
                dark = dark || seen <= 2;
                tick();
                tick();
            }
            return dark && seen == before;
        })) << "the light went " << (dark ? "dark but not back" : "not dark");
        // Cover alone gives the five changes, so the pass comes without any other input.
        EXPECT_EQ(marks, (QStringList{"LightSensor:-1", "LightSensor:1"}));
        EXPECT_EQ(reading->text(), QString::number(before) + " lx");

        // In the second run only 300 is checked against the screen's own number. For 301 and 57
        // the test checks only that the panel and the screen agree.
        startAndAnswerTheNotice();
        for (int lux : {300, 301, 57}) {
            SCOPED_TRACE(lux);
            slider->setValue(lux);
            agree();
            if (lux == 300) {
                EXPECT_EQ(shown(), QString::number(300)) << "the same light reads the same lux on both paths";
            }
        }
        screen->viewWillDisappear();
        // The panel is opened anew for each machine and deleted after the screen disappears.
        delete panel;
    }
}

TEST_F(LightSensorScreen, BusyReadsAreSkippedAndOtherErrorsGiveNoReadingWithoutEndingTheProgram)
{
    use("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H");
    // Raw 50000 reads as 2 by the rule table.
    sim::setLightSensorRaw(50000);
    startAndAnswerTheNotice();
    // The first two reads fail, one busy and one not readable. Both are logged at level 3 and
    // leave the label at 0.
    sim::queueLightSensorReads({platform::kIoReturnBusy, platform::kIoReturnNotReadable});
    // Earlier records are dropped, so only the records of the next two ticks are checked.
    drainLoggedRecords();
    tick();
    tick();
    const QList<LoggedRecord> records = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("light sensor updateTimerCallBack kr error: %1")
                                             .arg(qint32(platform::kIoReturnBusy)), 3));
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("light sensor updateTimerCallBack kr error: %1")
                                             .arg(qint32(platform::kIoReturnNotReadable)), 3));
    EXPECT_EQ(shown(), QString::number(0)) << "no reading yet";
    tick();
    tick();
    // The next read succeeds and shows 2. The test is still running, so neither error ended it.
    EXPECT_EQ(shown(), QString::number(2));
    EXPECT_TRUE(screen->isTesting());
}

TEST_F(LightSensorScreen, ASensorThatCannotBeOpenedFailsAtTheTimeOut)
{
    use("mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H");
    // The sensor cannot be opened, so the first tick logs the open error and the other-error
    // record.
    sim::setLightSensorOpenError(platform::kIoReturnNotPrivileged);
    drainLoggedRecords();
    startAndAnswerTheNotice();
    tick();
    const QList<LoggedRecord> records = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("getALSvalue IOServiceOpen error:"), 3));
    EXPECT_TRUE(hasLoggedRecord(records, QStringLiteral("Ambient_Light_Sensor_Other_Error"), 3));
    // Sixteen seconds of virtual time reach the time-out, which fails the item with mark 0.
    TimeSeam::advance(16'000);
    EXPECT_EQ(marks.last(), "LightSensor:0");
}

TEST_F(LightSensorScreen, NoSensorValueIsNotAvailable)
{
    const struct
    {
        const char *profile, *processor;
        std::function<void()> noSensor;
    } machines[] = {
        // Apple silicon without an "AggregatedLux" value; Intel without the light sensor service.
        {"mbp18-apple-silicon", "Apple M1 Pro", [] { sim::setDisplayServicesProperty("AggregatedLux", {}); }},
        {"mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H",
         [] { sim::removeEntry(sim::entryById(QStringLiteral("lmu"))); }},
    };
    for (const auto &m : machines) {
        SCOPED_TRACE(m.profile);
        marks.clear();
        use(m.profile, m.processor);
        m.noSensor();
        startAndAnswerTheNotice();
        tick();
        // A missing sensor marks -2 at the first tick and stops both testing and reading.
        EXPECT_EQ(marks, (QStringList{"LightSensor:-1", "LightSensor:-2"}));
        EXPECT_FALSE(screen->isTesting());
        EXPECT_FALSE(screen->isReading());
        // Twenty seconds later no time-out mark has replaced the -2.
        TimeSeam::advance(20'000);
        EXPECT_EQ(marks.last(), "LightSensor:-2") << "no time-out overwrites it";
        screen->viewWillDisappear();
    }
}

TEST_F(LightSensorScreen, OnlyAnAnsweredNoticeStartsTheReading)
{
    use("mbp18-apple-silicon", "Apple M1 Pro");
    // Start is pressed but the notice is never answered. Two seconds later nothing is being read.
    screen->startButtonPressed();
    TimeSeam::advance(2'000);
    EXPECT_FALSE(screen->isReading());
    // Leaving the screen removes the unanswered sheet and hides the hand. The mark stays -1, as
    // Start set it.
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->isReading());
    EXPECT_FALSE(screen->handImage()->isVisible());
    EXPECT_EQ(marks, QStringList{"LightSensor:-1"});
}

} // namespace
