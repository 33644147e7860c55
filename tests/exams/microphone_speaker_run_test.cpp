// A tone run of the microphone-and-speaker test on the simulated acoustic path with the bundled
// tones: left then right, the readings in their windows, the verdict of each channel.
#include "exams/media/microphone_speaker_run.h"

#include "exams/media/qk_listener.h"
#include "platform/sim_control.h"
#include "support/sound_clock.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Lists the tone files under ":/tones" and turns each name such as "1000.wav" into its frequency
// by dropping the four-character extension. A stem that is not a number, or is 0, makes toInt give
// 0, and that name is skipped.
QList<int> bundledTones()
{
    QList<int> tones;
    for (const QString &name : QDir(QStringLiteral(":/tones")).entryList({QStringLiteral("*.wav")}))
        if (const int t = name.chopped(4).toInt())
            tones.append(t);
    // QDir sorts the names as text by default, so "12000.wav" would come before "2000.wav". The
    // numeric sort gives the ascending list that the first test asserts.
    std::sort(tones.begin(), tones.end());
    return tones;
}

class ToneRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a fresh simulation and a started sound clock. TearDown stops the
        // shared listener before finishing the clock, because that listener outlives every run
        // object.
        platform::sim::reset();
        soundclock::start();
    }
    void TearDown() override
    {
        QKListener::sharedListener()->stop();
        soundclock::finish();
        platform::sim::reset();
    }
    struct Result
    {
        std::optional<std::pair<bool, bool>> verdict;
        QList<int> started;
        QVariantMap log;
    };
    // Runs one MicrophoneSpeakerRun until it is judged. The lambdas capture r by reference, and
    // their connections end when the local run is destroyed at return.
    static Result runOnce(const QList<int> &tones = bundledTones(), const QString &folder = QStringLiteral(":/tones"))
    {
        Result r;
        MicrophoneSpeakerRun run(QKListener::sharedListener(), tones, folder);
        QObject::connect(&run, &MicrophoneSpeakerRun::judged, [&](bool l, bool rr) { r.verdict = {l, rr}; });
        QObject::connect(&run, &MicrophoneSpeakerRun::toneStarted, [&](int i) { r.started.append(i); });
        run.start();
        // Advances the clock in steps of 100, at most 160 of them, and stops as soon as judged has
        // filled the verdict. A run that is never judged leaves verdict empty, and callers assert
        // on that.
        for (int i = 0; i < 160 && !r.verdict; ++i)
            soundclock::advance(100);
        // The log is read after the loop, so it holds whatever the run had logged when it was
        // judged or the steps ran out.
        r.log = run.logDictionary();
        EXPECT_FALSE(run.isRunning());
        return r;
    }
    // The profile plays at half volume: a tone of -6 dBFS reaches the microphone at 0.25.
    static void roomAt(double snrDb, quint64 seed) { platform::sim::setRoomNoise(soundclock::noiseFor(0.5 * 0.5, snrDb), seed); }
};

} // namespace

TEST_F(ToneRun, BothChannelsPassAtThirtyDecibelsInFortyNineOfFiftyRuns)
{
    // The pass-rate bound below is claimed only for these six bundled tones, so the test stops
    // here if the set differs.
    ASSERT_EQ(bundledTones(), (QList<int>{500, 1000, 2000, 5000, 8000, 12000}));
    int passed = 0;
    for (quint64 seed = 1; seed <= 50; ++seed) {
        roomAt(30, seed);
        const Result r = runOnce();
        ASSERT_TRUE(r.verdict) << "seed " << seed;
        if (r.verdict->first && r.verdict->second)
            ++passed;
    }
    // Seeds 1 to 50 each fix the room noise at 30 dB SNR, and at most one of those runs may fail
    // either channel.
    EXPECT_GE(passed, 49);
}

TEST_F(ToneRun, PlaysLeftThenRightAndLogsEachTonesPeak)
{
    roomAt(30, 1);
    const Result r = runOnce();
    // Twelve starts, indices 0 to 11: the six tones on the left, then the same six on the right.
    EXPECT_EQ(r.started, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(r.log.size(), 12);
    for (int i = 0; i < 6; ++i) {
        // Each side logs one peak per tone under keys 0 to 5. Each peak must sit near the 0.25
        // that roomAt's comment derives.
        EXPECT_NEAR(r.log.value(QStringLiteral("Left Frequency %1").arg(i)).toDouble(), 0.25, 0.05) << i;
        EXPECT_NEAR(r.log.value(QStringLiteral("Right Frequency %1").arg(i)).toDouble(), 0.25, 0.05) << i;
    }
}

TEST_F(ToneRun, ADeadSpeakerFailsItsChannelAndADeadMicrophoneBoth)
{
    roomAt(30, 2);
    // Only the speaker set to {false, 0, 0, 0} fails, so the verdict is left false and right true.
    platform::sim::setSpeaker(platform::sim::Speaker::Left, {false, 0, 0, 0});
    auto r = runOnce();
    ASSERT_TRUE(r.verdict);
    EXPECT_FALSE(r.verdict->first);
    EXPECT_TRUE(r.verdict->second);

    // The reset clears the left speaker's setting before the microphone case, so the two cases do
    // not mix.
    platform::sim::reset();
    roomAt(30, 3);
    // With the microphone set this way, both channel verdicts come out false.
    platform::sim::setMicrophone({true, false, 1.0});
    r = runOnce();
    ASSERT_TRUE(r.verdict);
    EXPECT_FALSE(r.verdict->first);
    EXPECT_FALSE(r.verdict->second);
}

TEST_F(ToneRun, AToneThatCannotBePlayedHoldsTheRun)
{
    // 777 is not among the bundled tones, so the second file cannot be played.
    MicrophoneSpeakerRun run(QKListener::sharedListener(), {500, 777}, QStringLiteral(":/tones"));
    QStringList errors;
    bool judged = false;
    QObject::connect(&run, &MicrophoneSpeakerRun::playFailed, [&](const QString &e) { errors << e; });
    QObject::connect(&run, &MicrophoneSpeakerRun::judged, [&] { judged = true; });
    run.start();
    // After 5000 of clock there is exactly one playFailed and no verdict. The run stays running,
    // held at file number 1, which is the index of 777.
    soundclock::advance(5000);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(judged);
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.fileNumber(), 1);
    // Stopping the held run must also stop the shared listener.
    run.stop();
    EXPECT_FALSE(QKListener::sharedListener()->isListening());
}
