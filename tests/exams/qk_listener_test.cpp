// The shared listener on the simulated microphone: one per process, the newest buffer only,
// levels only while listening, readings that outlive stop.
#include "exams/media/qk_listener.h"

#include "platform/sim_audio_control.h"
#include "platform/sim_control.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class ListenerOnSimulatedMic : public ::testing::Test
{
protected:
    // The listener is one object shared by all tests, so SetUp stops it and clears its buffer.
    // Virtual audio time lets advanceAudio alone drive recording.
    void SetUp() override
    {
        platform::sim::reset();
        platform::sim::useVirtualAudioTime(true);
        listener->stop();
        listener->setAudioBuffer(nullptr, 0); // as before the first buffer
    }
    void TearDown() override
    {
        listener->stop();
        platform::sim::useVirtualAudioTime(false);
        platform::sim::reset();
    }
    // Loads a bundled tone and starts it on a simulated player. The tests keep the returned player
    // in a local for as long as the tone is needed.
    static std::unique_ptr<platform::AudioPlayer> play(int tone)
    {
        QFile f(QStringLiteral(":/tones/%1.wav").arg(tone));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        auto p = platform::makeAudioPlayer(f.readAll());
        p->play();
        return p;
    }
    QKListener *listener = QKListener::sharedListener();
};

} // namespace

TEST(QKListenerInstance, IsOneObjectPerProcess)
{
    QKListener *shared = QKListener::sharedListener();
    EXPECT_EQ(QKListener::sharedListener(), shared);
    // allocWithZone gives null and copyWithZone gives the same object, so no second listener can
    // be made.
    EXPECT_EQ(QKListener::allocWithZone(), nullptr);
    EXPECT_EQ(shared->copyWithZone(), shared);
}

TEST_F(ListenerOnSimulatedMic, ReadsTheNewestBufferAndKeepsItAfterStop)
{
    EXPECT_FALSE(listener->isListening());
    EXPECT_EQ(listener->frequency(), 0.0f);
    EXPECT_EQ(listener->peakPower(), 0.0f);
    // Before any buffer and before listening, every reading is 0 and levels is null.
    EXPECT_EQ(listener->levels(), nullptr);

    auto first = play(1000);
    listener->listen();
    EXPECT_TRUE(listener->isListening());
    EXPECT_EQ(listener->frequency(), 0.0f); // nothing recorded yet
    // After 400 of audio, the frequency is within 1.5 of 1000 and the peak is above 0.1 and above
    // the average.
    platform::sim::advanceAudio(400);
    EXPECT_NEAR(listener->frequency(), 1000.0f, 1.5f);
    EXPECT_GT(listener->peakPower(), 0.1f);
    EXPECT_GT(listener->peakPower(), listener->averagePower());
    ASSERT_NE(listener->levels(), nullptr);

    // The next tone replaces the buffer once a whole buffer of it has been recorded.
    platform::sim::advanceAudio(650);
    auto second = play(2000);
    // The 2000 reading shows only after 800 more of audio, once a whole buffer of the new tone has
    // been recorded.
    platform::sim::advanceAudio(800);
    EXPECT_NEAR(listener->frequency(), 2000.0f, 1.5f);

    // Stopping zeroes peak, average and levels, but the last frequency reading is kept.
    listener->stop();
    EXPECT_FALSE(listener->isListening());
    EXPECT_EQ(listener->peakPower(), 0.0f);
    EXPECT_EQ(listener->averagePower(), 0.0f);
    EXPECT_EQ(listener->levels(), nullptr);
    EXPECT_NEAR(listener->frequency(), 2000.0f, 1.5f);
}

TEST_F(ListenerOnSimulatedMic, PauseKeepsTheQueueAndListenResumesIt)
{
    auto tone = play(5000);
    listener->listen();
    platform::sim::advanceAudio(400);
    // Pausing zeroes the peak as stopping does, but the frequency stays and listen resumes
    // recording.
    listener->pause();
    EXPECT_FALSE(listener->isListening());
    EXPECT_EQ(listener->peakPower(), 0.0f);
    const float before = listener->frequency();
    EXPECT_NEAR(before, 5000.0f, 1.5f);
    listener->listen();
    EXPECT_TRUE(listener->isListening());
    platform::sim::advanceAudio(400);
    EXPECT_NEAR(listener->frequency(), 5000.0f, 1.5f);
}

TEST_F(ListenerOnSimulatedMic, WithoutAMicrophoneItNeverListens)
{
    // With no microphone, listen does not start and no frequency is ever read.
    platform::sim::setMicrophone({false, false, 0});
    listener->listen();
    EXPECT_FALSE(listener->isListening());
    EXPECT_EQ(listener->peakPower(), 0.0f);
    platform::sim::advanceAudio(1000);
    EXPECT_EQ(listener->frequency(), 0.0f);
    // A later listen tries again, and finds the microphone once it is there.
    platform::sim::setMicrophone({true, true, 1.0});
    listener->listen();
    EXPECT_TRUE(listener->isListening());
}
