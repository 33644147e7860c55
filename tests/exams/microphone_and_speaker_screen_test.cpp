// The microphone-and-speaker screen end to end on the simulated Mac: the bundled tones played
// through the simulated speakers, heard by the simulated microphone at 30 dB SNR, judged into the
// three items; the headphones sheet, the time-out, the output device put back, the test log.
#include "exams/media/microphone_and_speaker_view_controller.h"

#include "app/app_delegate.h"
#include "app/notification_center.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"
#include "app/custom_util.h"
#include "platform/computer_device_trials.h"
#include "platform/sim_control.h"
#include "shell/auto_run_control.h"
#include "shell/tab_view_controller.h"
#include "support/exam_service_fixture.h"
#include "support/sound_screen_test_base.h"
#include "support/sound_clock.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace platform;

namespace {

const QStringList kAllKeys = {"Keyboard", "separator", "Microphone", "LeftSpeaker", "RightSpeaker", "separator",
                              "Fan", "separator", "ResultPage", "separator", "ContactPage", "separator",
                              "WarrantyPage"};

class MicrophoneAndSpeakerScreen : public SoundScreenTestBase
{
protected:
    void SetUp() override
    {
        SoundScreenTestBase::SetUp();
        useKeys(kAllKeys);
        delegate.setDeviceInfo(&deviceInfo);
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        delegate.setExamToken("token-1");
        // The profile plays the -6 dBFS tones at the test's volume of 0.6.
        sim::setRoomNoise(soundclock::noiseFor(0.5 * 0.6, 30), 1);
    }
    void TearDown() override
    {
        screen.reset();
        sim::setComputerSoundInputTrial(std::nullopt);
        delegate.setDeviceInfo(nullptr);
        SoundScreenTestBase::TearDown();
    }
    void useKeys(const QStringList &keys)
    {
        delegate.setAllKeys(keys);
        QList<int> checks;
        for (const QString &k : keys)
            checks.append(k == "separator" ? -3 : -1);
        delegate.setCheckKeys(checks);
    }
    void show()
    {
        if (!screen)
            screen = std::make_unique<MicrophoneAndSpeakerViewController>();
        screen->viewWillAppear();
        screen->viewDidAppear();
    }
    // Start, then let the tones play out (or the count run down).
    void runTest(qint64 limitMs = 20000)
    {
        marks.clear();
        screen->startButtonPressed();
        for (qint64 t = 0; t < limitMs && screen->isTesting(); t += 100)
            soundclock::advance(100);
    }
    int mark(const QString &key) const { return delegate.checkKeys().value(delegate.allKeys().indexOf(key)); }
    void answerSheet(int response) { answer(screen.get(), response); }

    QObject deviceInfo;
    std::unique_ptr<MicrophoneAndSpeakerViewController> screen;
};

} // namespace

TEST_F(MicrophoneAndSpeakerScreen, AllThreePassInFortyNineOfFiftySeededRuns)
{
    ExamServiceFixture service;
    show();
    int passed = 0;
    for (quint64 seed = 1; seed <= 50; ++seed) {
        sim::setRoomNoise(soundclock::noiseFor(0.5 * 0.6, 30), seed);
        useKeys(kAllKeys);
        runTest();
        if (mark("Microphone") == 1 && mark("LeftSpeaker") == 1 && mark("RightSpeaker") == 1)
            ++passed;
    }
    EXPECT_GE(passed, 49);
    // The last run: its tone labels hold each tone's level, Start says the run is complete.
    EXPECT_TRUE(showsToneLevel(screen->freqLabel(0)->text())) << screen->freqLabel(0)->text().toStdString();
    EXPECT_TRUE(showsToneLevel(screen->freqLabel(11)->text())) << screen->freqLabel(11)->text().toStdString();
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusComplete);
    // Each run sent its test log: twelve levels under "Microphone_Log".
    ASSERT_TRUE(service.waitForRequests("api/app/exam/log/upload", 50));
    const auto logs = service.service().requestsTo("api/app/exam/log/upload");
    EXPECT_EQ(logs.back().body["EXAM"], "Microphone and Speaker");
    EXPECT_FALSE(logs.back().body.contains("RESULT"));
    const auto entry = nlohmann::json::parse(logs.back().body["EXAM_LOG_JSON"].get<std::string>());
    EXPECT_EQ(entry[0]["EXAM"], "Microphone_Log");
    EXPECT_EQ(entry[0]["RESULT"], "");
    EXPECT_EQ(entry[0]["DATA"][0]["Microphone_Log"].size(), 12u);
}

TEST_F(MicrophoneAndSpeakerScreen, DeadSpeakerOrMicrophoneFailsWhatItShould)
{
    show();
    sim::setSpeaker(sim::Speaker::Left, {false, 0, 0, 0});
    runTest();
    EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "RightSpeaker:-1", "RightSpeaker:1",
                                  "Microphone:1", "LeftSpeaker:0"}));

    sim::setSpeaker(sim::Speaker::Left, {true, 1.0, 0, 0});
    sim::setMicrophone({true, false, 1.0});
    useKeys(kAllKeys);
    runTest();
    EXPECT_EQ(marks.mid(3), (QStringList{"LeftSpeaker:0", "RightSpeaker:0", "Microphone:0"}));
    // The count stopped while the marks were still open, and a failure sets no status.
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusStart);
}

TEST_F(MicrophoneAndSpeakerScreen, AReadingCountsOnlyForTheTonePlaying)
{
    // Every tone is heard clearly, but each as another tone of the list: no tone was played
    // right, so both speakers fail, and with them the microphone.
    QTemporaryDir folder;
    ASSERT_TRUE(soundclock::useMisnamedTones(delegate, folder.path()));
    show();
    runTest();
    EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "RightSpeaker:-1", "LeftSpeaker:0",
                                  "RightSpeaker:0", "Microphone:0"}));
}

TEST_F(MicrophoneAndSpeakerScreen, SetsTheVolumeForTheTestAndPutsItBack)
{
    sim::setAudioOutputState({true, 0.2f, 0.3f});
    show();
    runTest();
    EXPECT_EQ(mark("LeftSpeaker"), 1);
    const auto writes = sim::audioWriteLog();
    ASSERT_GE(writes.size(), 6);
    EXPECT_EQ(writes[0].address.mSelector, kAudioDevicePropertyMute);
    EXPECT_EQ(writes[0].value, 0u);
    EXPECT_FLOAT_EQ(audioBitsFloat(writes[1].value), 0.6f);
    const auto state = sim::audioOutputState();
    EXPECT_TRUE(state.muted);
    EXPECT_FLOAT_EQ(state.leftVolume, 0.2f);
    EXPECT_FLOAT_EQ(state.rightVolume, 0.3f);
}

TEST_F(MicrophoneAndSpeakerScreen, HeadphonesAskToUnplugAndSkipMovesOnWithoutAVerdict)
{
    sim::setOutputDataSource(kDataSourceHeadphones);
    show();
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    answerSheet(1000); // still plugged in: asked again
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_EQ(sim::playingSounds(), 0);
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    answerSheet(1000);
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_EQ(sim::playingSounds(), 1);
    screen->startButtonPressed(); // stopped without a verdict
    EXPECT_EQ(sim::playingSounds(), 0);
    EXPECT_EQ(mark("Microphone"), -1);

    sim::setOutputDataSource(kDataSourceHeadphones);
    posted.clear();
    marks.clear();
    screen->startButtonPressed();
    answerSheet(1001);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_TRUE(posted.contains("tabUpdated"));
    EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "RightSpeaker:-1"}));
    soundclock::advance(20000);
    EXPECT_EQ(marks.size(), 3); // no count left to run out
    EXPECT_TRUE(screen->startButton()->isEnabled());
}

TEST_F(MicrophoneAndSpeakerScreen, TimeOutStopsTheTonesAndFailsOnlyTheItemsOfTheRun)
{
    ExamServiceFixture service;
    useKeys({"Keyboard", "separator", "Microphone", "LeftSpeaker", "separator", "Fan", "separator", "ResultPage",
             "separator", "ContactPage", "separator", "WarrantyPage"});
    AutoRunControl::AutoRun()->setStartSecond(5);
    show();
    runTest(8000);
    EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "Microphone:0", "LeftSpeaker:0"}));
    EXPECT_EQ(sim::playingSounds(), 0);
    EXPECT_FALSE(QKListener::sharedListener()->isListening());
    soundclock::advance(15000);
    EXPECT_EQ(marks.size(), 4); // the stopped run judges nothing later
    EXPECT_TRUE(service.waitForRequests("api/app/exam/log/upload", 1));
}

TEST_F(MicrophoneAndSpeakerScreen, WithoutTonesTheItemsAreNotAvailable)
{
    delegate.setTestTonesKey({});
    show();
    screen->startButtonPressed();
    EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "RightSpeaker:-1", "Microphone:-2",
                                  "LeftSpeaker:-2", "RightSpeaker:-2"}));
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
    EXPECT_EQ(sim::playingSounds(), 0);
}

// This computer's own sound input standing in for the Mac's microphone (TESSIV_AUDIO_INPUT=real),
// missing or one that cannot be opened: no tone plays, the three items are not available (never
// failed at 0.00), and the page says which device of this computer is at fault. Headphones on the
// jack change nothing: no sheet asks to unplug them first.
TEST_F(MicrophoneAndSpeakerScreen, ThisComputersMissingOrUnopenableSoundInputMakesTheItemsNotAvailable)
{
    for (const ComputerInputCase &c : computerInputCases()) {
        SCOPED_TRACE(testing::Message() << "trial " << int(c.trial) << ", headphones "
                                        << (c.output == kDataSourceHeadphones));
        sim::setComputerSoundInputTrial(c.trial);
        sim::setOutputDataSource(c.output);
        useKeys(kAllKeys);
        show();
        runTest();
        EXPECT_EQ(screen->attachedSheet(), nullptr);
        EXPECT_EQ(marks, (QStringList{"Microphone:-1", "LeftSpeaker:-1", "RightSpeaker:-1", "Microphone:-2",
                                      "LeftSpeaker:-2", "RightSpeaker:-2"}));
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(sim::playingSounds(), 0);
        EXPECT_FALSE(QKListener::sharedListener()->isListening());
        EXPECT_TRUE(screen->computerInputNotice()->isVisibleTo(screen.get()));
        EXPECT_EQ(screen->computerInputNotice()->text(), c.notice);
    }
    // The simulated Mac's own microphone again: a run starts and the notice goes.
    sim::setComputerSoundInputTrial(std::nullopt);
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    useKeys(kAllKeys);
    screen->startButtonPressed();
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(sim::playingSounds(), 1);
    EXPECT_FALSE(screen->computerInputNotice()->isVisibleTo(screen.get()));
    screen->startButtonPressed();
}

TEST_F(MicrophoneAndSpeakerScreen, PreparesTheVoiceRecorderFile)
{
    show();
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/.recorder_voice.caf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("caff"));
}

TEST_F(MicrophoneAndSpeakerScreen, UnderAnAutoRunTheVerdictShowsThePageAfterTheItems)
{
    delegate.setSelectedRow(0);
    show();
    EXPECT_EQ(delegate.SelectedRow(), 0) << "appearing selects no row";
    EXPECT_FALSE(posted.contains("SelectedRowUpdated"));

    // The auto run starts the test; its end stops the tones without a verdict.
    AutoRunControl::AutoRun()->setRunning(true);
    ASSERT_TRUE(screen->isTesting());
    soundclock::advance(2000);
    EXPECT_EQ(sim::playingSounds(), 1);
    AutoRunControl::AutoRun()->setRunning(false);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(sim::playingSounds(), 0);
    EXPECT_FALSE(QKListener::sharedListener()->isListening());
    EXPECT_EQ(mark("Microphone"), -1);
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusStart);

    posted.clear();
    AutoRunControl::AutoRun()->setRunning(true);
    for (qint64 t = 0; t < 20000 && screen->isTesting(); t += 100)
        soundclock::advance(100);
    EXPECT_EQ(mark("RightSpeaker"), 1);
    // The first exam after the largest present row, past its separator, at once.
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(6));
    EXPECT_EQ(posted.count("tabUpdated"), 1);
    EXPECT_EQ(delegate.SelectedRow(), 0);
    AutoRunControl::AutoRun()->setRunning(false);
}
