// The headphone and headphone jack screens on the simulated Mac: the bundled tones played into
// headphones held to the simulated microphone, the plug arriving before or after the sheet, Skip,
// the volume sheet, the output put back, and no timer of a screen left running after a stop.
#include "exams/media/headphone_jack_view_controller.h"
#include "exams/media/headphone_view_controller.h"

#include "app/custom_util.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"
#include "exams/media/tone_run_panel.h"
#include "platform/computer_device_trials.h"
#include "platform/sim_control.h"
#include "shell/tab_view_controller.h"
#include "support/sound_screen_test_base.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Lays out a seven-row run list in which the Headphone screen is row 2, the HeadphoneJack screen
// is row 4 and Fan is row 6. Each screen's marks arrive in the shared marks list as "Key:value",
// so a Skip on the headphone screen is expected to land on row 4's tab, and a Skip on the jack
// screen on row 6's tab.
class HeadphoneScreens : public SoundScreenTestBase
{
protected:
    void SetUp() override
    {
        SoundScreenTestBase::SetUp();
        delegate.setAllKeys({"Keyboard", "separator", "Headphone", "separator", "HeadphoneJack", "separator", "Fan"});
        // Exam rows begin at -1 (not tested) and separator rows hold -3; every run's first mark is
        // therefore a repeat of "-1" when Start is pressed.
        delegate.setCheckKeys({-1, -3, -1, -3, -1, -3, -1});
        // The plug is in by default, so Start plays at once; tests that need the insert sheet
        // switch the output to the internal speaker first.
        sim::setOutputDataSource(kDataSourceHeadphones);
        // The -6 dBFS tones at the test's volume of 0.8, heard at 30 dB SNR.
        sim::setRoomNoise(soundclock::noiseFor(0.5 * 0.8, 30), 1);
    }
    // Both screens are dropped before the base tears down, and the sound input trial is cleared so
    // a case from the computer-input test cannot carry into the next test.
    void TearDown() override
    {
        dropScreen(headphone);
        dropScreen(jack);
        sim::setComputerSoundInputTrial(std::nullopt);
        SoundScreenTestBase::TearDown();
    }
    // Makes the screen only on first use and otherwise shows the same object again, so a loop of
    // cases keeps one screen and its state across iterations.
    template<class Screen>
    void show(std::unique_ptr<Screen> &screen)
    {
        if (!screen)
            screen = std::make_unique<Screen>();
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Lets sound and timers run until the test ends (or the limit).
    static void runWhile(const TestViewController *screen, qint64 limitMs = 30000)
    {
        // Steps the sound clock 100 ms at a time and stops as soon as the screen is no longer
        // testing; with the 30000 ms default that is at most 300 steps, and a test that never ends
        // simply falls through to the assertions.
        for (qint64 t = 0; t < limitMs && screen->isTesting(); t += 100)
            soundclock::advance(100);
    }
    static int activeTimers(const QObject *screen)
    {
        // Only timers that are children of the screen are counted, and only those still active, so
        // zero means every countdown, poll and meter owned by the screen has stopped.
        const QList<SeamTimer *> timers = screen->findChildren<SeamTimer *>();
        return int(std::count_if(timers.begin(), timers.end(), [](const SeamTimer *t) { return t->isActive(); }));
    }
    // Reads the row's check key from the delegate; QList::value gives 0 for a row outside the
    // list.
    int mark(int row) const { return delegate.checkKeys().value(row); }

    std::unique_ptr<HeadphoneViewController> headphone;
    std::unique_ptr<HeadphoneJackViewController> jack;
};

} // namespace

// ---- The rules ----

TEST(HeadphoneRules, AReadingCountsOnlyForTheTonePlayingAndTheVerdictNeedsBothChannels)
{
    using namespace MicrophoneSpeakerRules;
    // The windows that the tolerant range allows; inWindows tests a reading against them, while
    // creditedTone separately decides which tone, if any, the reading counts for.
    const Windows w = windows(MicrophoneSpeakerRun::kTolerantRange);
    // One reading checked twice: whether it falls in any window, and which tone it is credited to
    // given the tone actually playing, with nullopt meaning no credit.
    struct Case
    {
        float reading;
        int playing;
        bool inWindow;
        std::optional<int> credited;
    };
    // For example, 999.4 Hz while 1000 plays is credited to 1000, but 500.3 Hz is credited only
    // when 500 is the tone playing, not while 2000 plays.
    const Case cases[] = {
        {999.4f, 1000, true, 1000},
        {1001.0f, 1000, true, std::nullopt}, // in the window, rounds to 1002
        {1101.0f, 1000, false, std::nullopt},
        {500.3f, 2000, true, std::nullopt}, // names 500, but 2000 is playing
        {500.3f, 500, true, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(inWindows(c.reading, w), c.inWindow);
        EXPECT_EQ(creditedTone(c.reading, c.playing), c.credited);
    }
    // The cases treat five hits on each of three tones as a pass; one tone short by a hit fails,
    // and so does a channel with only two tones at full hits even when a fourth tone has some.
    const int hits = HeadphoneViewController::kHitsPerTone, tones = HeadphoneViewController::kPassToneCount;
    EXPECT_TRUE(channelPassed({{"500", 5}, {"1000", 5}, {"2000", 5}}, hits, tones));
    EXPECT_FALSE(channelPassed({{"500", 5}, {"1000", 5}, {"2000", 4}}, hits, tones)) << "4 hits";
    EXPECT_FALSE(channelPassed({{"500", 5}, {"1000", 5}, {"2000", 0}, {"5000", 4}}, hits, tones)) << "2 tones";
}

// ---- The headphone screen ----

TEST_F(HeadphoneScreens, HeadphonesOnTheJackPassEachToneWithinItsOwnCountAndTheOutputIsPutBack)
{
    // Muted, with left 0.2 and right 0.3; the end of the test expects exactly this state back once
    // the run finishes.
    sim::setAudioOutputState({true, 0.2f, 0.3f});
    // A three-second start count is far shorter than all the tones together, so a pass shows that
    // each tone gets its own count rather than sharing this one.
    AutoRunControl::AutoRun()->setStartSecond(3); // far less than twelve tones together
    show(headphone);
    headphone->startButtonPressed();
    // With the plug already in, no insert sheet appears and one sound starts playing straight
    // away.
    EXPECT_EQ(headphone->attachedSheet(), nullptr);
    EXPECT_EQ(sim::playingSounds(), 1);
    EXPECT_EQ(headphone->panel()->freqLabel(0)->text(), CustomUtil::langStr("LOCALIZE_EXAM_MICROPHONE_TESTING"));
    // Unmuted, then the master volume at 0.8.
    const auto writes = sim::audioWriteLog();
    // Order matters here: the mute write comes first, then the master volume through the hardware
    // service at 0.8.
    ASSERT_GE(writes.size(), 2);
    EXPECT_EQ(writes[0].address.mSelector, kAudioDevicePropertyMute);
    EXPECT_EQ(writes[1].address.mSelector, kAudioHardwareServiceDeviceProperty_VirtualMasterVolume);
    EXPECT_TRUE(writes[1].throughHardwareService);
    EXPECT_FLOAT_EQ(audioBitsFloat(writes[1].value), 0.8f);

    // Runs until the verdict; the marks go from not tested to passed.
    runWhile(headphone.get());
    EXPECT_EQ(marks, (QStringList{"Headphone:-1", "Headphone:1"}));
    EXPECT_EQ(headphone->startButtonStatus(), TestViewController::statusPassed);
    // The twelfth frequency label (index 11) shows a tone level once all tones have played.
    EXPECT_TRUE(showsToneLevel(headphone->panel()->freqLabel(11)->text())) << headphone->panel()->freqLabel(11)->text().toStdString();
    // The mute flag and both channel volumes set before Start are restored after the verdict.
    const auto state = sim::audioOutputState();
    EXPECT_TRUE(state.muted);
    EXPECT_FLOAT_EQ(state.leftVolume, 0.2f);
    EXPECT_FLOAT_EQ(state.rightVolume, 0.3f);
    EXPECT_EQ(activeTimers(headphone.get()), 0);
}

// Headphones are heard through the microphone: with this computer's sound input standing in for
// it, missing or unopenable, the headphones are not available (never failed) whether they are
// plugged or not. No sheet asks for them and no count runs out under one; the hint says why until
// a Start that can listen.
TEST_F(HeadphoneScreens, ThisComputersMissingOrUnopenableSoundInputMakesTheHeadphonesNotAvailablePluggedOrNot)
{
    // Each case pairs a sound-input trial with an output source, so every missing or unopenable
    // input is tried both with headphones plugged and without; the same screen is reused across
    // the cases.
    for (const ComputerInputCase &c : computerInputCases()) {
        SCOPED_TRACE(testing::Message() << "trial " << int(c.trial) << ", headphones "
                                        << (c.output == kDataSourceHeadphones));
        sim::setComputerSoundInputTrial(c.trial);
        sim::setOutputDataSource(c.output);
        marks.clear();
        show(headphone);
        headphone->startButtonPressed();
        // Without a usable input there is no sheet even when unplugged, and the verdict is not
        // available rather than failed.
        EXPECT_EQ(headphone->attachedSheet(), nullptr);
        runWhile(headphone.get());
        EXPECT_EQ(marks, (QStringList{"Headphone:-1", "Headphone:-2"}));
        EXPECT_EQ(headphone->startButtonStatus(), TestViewController::statusNotAvailable);
        // Nothing plays and the shared listener is not left listening.
        EXPECT_EQ(sim::playingSounds(), 0);
        EXPECT_FALSE(QKListener::sharedListener()->isListening());
        // The hint carries each case's own notice explaining why the headphones are not available.
        EXPECT_EQ(headphone->hintLabel()->text(), c.notice);
        EXPECT_EQ(activeTimers(headphone.get()), 0);
    }
    // The simulated Mac's microphone again: the tones play and the hint is the screen's own.
    sim::setComputerSoundInputTrial(std::nullopt);
    // Start on the same screen after clearing the trial: the tones play and the hint goes back to
    // the screen's own text.
    sim::setOutputDataSource(kDataSourceHeadphones);
    headphone->startButtonPressed();
    EXPECT_EQ(sim::playingSounds(), 1);
    EXPECT_EQ(headphone->hintLabel()->text(), CustomUtil::langStr("LOCALIZE_EXAM_HEADPHONE_HINT"));
    runWhile(headphone.get());
    EXPECT_EQ(marks.last(), "Headphone:1");
}

TEST_F(HeadphoneScreens, ADeadChannelOrTonesOfTheWrongFrequencyFail)
{
    show(headphone);
    // A dead right channel; the left one still passes, so a fail shows that the verdict needs both
    // channels.
    sim::setSpeaker(sim::Speaker::HeadphoneRight, {false, 0, 0, 0}); // left passes, right fails
    headphone->startButtonPressed();
    runWhile(headphone.get());
    EXPECT_EQ(marks.last(), "Headphone:0");
    EXPECT_EQ(headphone->startButtonStatus(), TestViewController::statusFailed);
    // The right channel is given the left's settings back so that the second half fails only on
    // frequency.
    sim::setSpeaker(sim::Speaker::HeadphoneRight, sim::speaker(sim::Speaker::HeadphoneLeft));

    QTemporaryDir folder;
    // Misnamed tone files go into a temporary folder, and a fresh screen is made afterwards to
    // play them.
    ASSERT_TRUE(soundclock::useMisnamedTones(delegate, folder.path()));
    headphone.reset();
    show(headphone);
    marks.clear();
    headphone->startButtonPressed();
    runWhile(headphone.get());
    EXPECT_EQ(marks, (QStringList{"Headphone:-1", "Headphone:0"}));
}

TEST_F(HeadphoneScreens, WithoutHeadphonesOkPollsSilentlyAndAPlugStartsTheTones)
{
    // No headphones, so Start puts up the insert sheet and plays nothing.
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    show(headphone);
    headphone->startButtonPressed();
    ASSERT_NE(headphone->attachedSheet(), nullptr);
    EXPECT_EQ(sim::playingSounds(), 0);
    soundclock::advance(3000);
    answer(headphone.get(), 1000);
    // Three seconds spent under the sheet do not count; OK sets the count to 15.
    EXPECT_EQ(headphone->currentCountDownTime(), 15);
    soundclock::advance(3000);
    // After OK the screen polls for the plug without asking again.
    EXPECT_EQ(headphone->attachedSheet(), nullptr) << "the poll asks no more";
    EXPECT_EQ(sim::playingSounds(), 0);
    sim::setOutputDataSource(kDataSourceHeadphones);
    // The poll finds the plug within 500 ms, starts the tones and stops its detect timer.
    soundclock::advance(500);
    EXPECT_EQ(sim::playingSounds(), 1);
    EXPECT_FALSE(headphone->detectTimer()->isActive());
    runWhile(headphone.get());
    EXPECT_EQ(marks.last(), "Headphone:1");
}

TEST_F(HeadphoneScreens, SkipShowsTheNextExamWithoutAVerdictAndStopsEverything)
{
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    show(headphone);
    headphone->startButtonPressed();
    // 1001 answers the sheet with Skip, whereas 1000 is OK.
    answer(headphone.get(), 1001);
    EXPECT_FALSE(headphone->isTesting());
    EXPECT_EQ(marks, QStringList{"Headphone:-1"});
    EXPECT_TRUE(posted.contains("tabUpdated"));
    // The tab moves on to row 4, the next exam, and no verdict is recorded.
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(4));
    EXPECT_EQ(activeTimers(headphone.get()), 0);
    // Twenty seconds later there is still only the "-1" mark, since no timer was left behind to
    // time out.
    soundclock::advance(20000);
    EXPECT_EQ(marks.size(), 1);
}

TEST_F(HeadphoneScreens, AVolumeThatCannotBeSetShowsItsSheetAndThenPlays)
{
    // The master volume on element 0 and the volume scalar on element 1 both fail, so the volume
    // cannot be set and its sheet appears before anything plays.
    sim::failAudioProperty(kAudioHardwareServiceDeviceProperty_VirtualMasterVolume, 0, kAudioHardwareUnknownPropertyError);
    sim::failAudioProperty(kAudioDevicePropertyVolumeScalar, 1, kAudioHardwareUnknownPropertyError);
    show(headphone);
    headphone->startButtonPressed();
    ASSERT_NE(headphone->attachedSheet(), nullptr);
    EXPECT_EQ(sim::playingSounds(), 0);
    soundclock::advance(4000);
    // OK on the volume sheet starts the tones with a fresh count of 15.
    answer(headphone.get(), 1000);
    EXPECT_EQ(sim::playingSounds(), 1);
    EXPECT_EQ(headphone->currentCountDownTime(), 15);
}

TEST_F(HeadphoneScreens, AfterAnyStopNoTimerOfTheScreenRuns)
{
    // Three ways a test stops: pressing Start again while testing, leaving the page, and the count
    // running out while the poll waits for a plug.
    enum class Stop { startAgain, leave, timeOutWhilePolling };
    for (Stop stop : {Stop::startAgain, Stop::leave, Stop::timeOutWhilePolling}) {
        SCOPED_TRACE(int(stop));
        sim::setOutputDataSource(kDataSourceInternalSpeaker);
        marks.clear();
        show(headphone);
        headphone->startButtonPressed();
        answer(headphone.get(), 1000); // the poll runs
        if (stop == Stop::timeOutWhilePolling) {
            // Sixteen seconds after OK the count of 15 has run out, and the test fails at the tick
            // after 0.
            soundclock::advance(16000);
            EXPECT_EQ(marks.last(), "Headphone:0");
        } else {
            sim::setOutputDataSource(kDataSourceHeadphones);
            soundclock::advance(1000); // the tones, the readings and the meter run
            // The tone, reading and meter timers are all running before the stop, so the later
            // zero shows that each one was stopped.
            ASSERT_GE(activeTimers(headphone.get()), 3);
            if (stop == Stop::startAgain)
                headphone->startButtonPressed();
            else
                headphone->viewWillDisappear();
            // A stop by Start or by leaving the page records no verdict.
            EXPECT_EQ(marks, QStringList{"Headphone:-1"});
        }
        EXPECT_FALSE(headphone->isTesting());
        EXPECT_EQ(activeTimers(headphone.get()), 0);
        EXPECT_EQ(sim::playingSounds(), 0);
        EXPECT_FALSE(QKListener::sharedListener()->isListening());
        // The time-out path leaves the screen shown, so it is hidden here before the next
        // iteration shows it again.
        if (headphone->isShown())
            headphone->viewWillDisappear();
    }

    // The auto run ending silences the tones; the test itself runs on to its time-out.
    sim::setOutputDataSource(kDataSourceHeadphones);
    show(headphone);
    // Starts the shown screen without pressing Start.
    AutoRunControl::AutoRun()->setRunning(true);
    ASSERT_TRUE(headphone->isTesting());
    soundclock::advance(1000);
    // Ending the auto run stops the sound run but not the test, which still fails at its time-out
    // 17 s later.
    AutoRunControl::AutoRun()->setRunning(false);
    EXPECT_EQ(sim::playingSounds(), 0);
    EXPECT_FALSE(headphone->run()->isRunning());
    EXPECT_TRUE(headphone->isTesting());
    soundclock::advance(17000);
    EXPECT_EQ(marks.last(), "Headphone:0");
    EXPECT_EQ(activeTimers(headphone.get()), 0);
}

// ---- The headphone jack screen ----

TEST_F(HeadphoneScreens, JackPassesAtOnceWhenThePlugIsIn)
{
    show(jack);
    jack->startButtonPressed();
    // With the plug in, Start passes at once and shows no sheet.
    EXPECT_EQ(jack->attachedSheet(), nullptr);
    EXPECT_EQ(marks, (QStringList{"HeadphoneJack:-1", "HeadphoneJack:1"}));
    EXPECT_EQ(jack->startButtonStatus(), TestViewController::statusPassed);
    EXPECT_EQ(jack->jackStatus()->text(), CustomUtil::langStr("LOCALIZE_EXAM_HEADPHONE_JACK_DETECTED"));
}

TEST_F(HeadphoneScreens, JackAfterOkPassesAtThePollThatFindsThePlugOrFailsAtTheCount)
{
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    show(jack);
    jack->startButtonPressed();
    EXPECT_EQ(jack->jackStatus()->text(), CustomUtil::langStr("LOCALIZE_EXAM_HEADPHONE_JACK_UNDETECTED"));
    // Five seconds under the sheet; OK then sets the count to 15.
    soundclock::advance(5000);
    answer(jack.get(), 1000);
    EXPECT_EQ(jack->currentCountDownTime(), 15);
    // The sheet is gone while the poll runs, and a plug is found within 300 ms.
    soundclock::advance(2000);
    EXPECT_EQ(jack->attachedSheet(), nullptr);
    sim::setOutputDataSource(kDataSourceHeadphones);
    soundclock::advance(300);
    EXPECT_EQ(marks.last(), "HeadphoneJack:1");
    EXPECT_EQ(activeTimers(jack.get()), 0);

    // Nothing plugged in: the count the OK set runs out, the tick after 0.
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    marks.clear();
    jack->startButtonPressed();
    answer(jack.get(), 1000);
    // Fifteen seconds after OK the count reaches 0 but no mark is recorded yet; the fail lands on
    // the following tick.
    soundclock::advance(15000);
    EXPECT_EQ(marks, QStringList{"HeadphoneJack:-1"});
    soundclock::advance(1000);
    EXPECT_EQ(marks.last(), "HeadphoneJack:0");
    EXPECT_EQ(jack->startButtonStatus(), TestViewController::statusFailed);
    EXPECT_EQ(activeTimers(jack.get()), 0);
}

TEST_F(HeadphoneScreens, JackSkipAndAStopLeaveTheRowNotTested)
{
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    show(jack);
    jack->startButtonPressed();
    // Skip moves the tab to row 6, the exam after the jack.
    answer(jack.get(), 1001);
    EXPECT_FALSE(jack->isTesting());
    EXPECT_EQ(marks, QStringList{"HeadphoneJack:-1"});
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(6));

    // Stopped while polling: a plug afterwards records nothing.
    jack->startButtonPressed();
    answer(jack.get(), 1000);
    // A second Start during the poll stops the test; the plug that follows finds no running timer,
    // so it records no pass.
    jack->startButtonPressed();
    EXPECT_EQ(activeTimers(jack.get()), 0);
    sim::setOutputDataSource(kDataSourceHeadphones);
    soundclock::advance(2000);
    EXPECT_EQ(marks, (QStringList{"HeadphoneJack:-1", "HeadphoneJack:-1"}));
    // A stopped test returns the button to its Start state rather than to a verdict.
    EXPECT_EQ(jack->startButtonStatus(), TestViewController::statusStart);
}
