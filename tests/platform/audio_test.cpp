// The simulated Mac's sound: the output device's properties with their failures and write log,
// the player, and the microphone that hears what the speakers play, recorded on a thread of its
// own in virtual time.
#include "machine_fixture.h"

#include "platform/audio.h"
#include "platform/sim_audio_control.h"
#include "platform/sim_control_panel.h"
#include "platform/wav_file.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>
#include <QThread>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

using namespace platform;

namespace {

// Address of the default output device property in global scope. It is read on the system object
// to get the device id that the other addresses are read and written on.
constexpr AudioObjectPropertyAddress kDefaultOutput{kAudioHardwarePropertyDefaultOutputDevice,
                                                    kAudioObjectPropertyScopeGlobal, 0};
constexpr AudioObjectPropertyAddress kSource{kAudioDevicePropertyDataSource, kAudioDevicePropertyScopeOutput, 0};
constexpr AudioObjectPropertyAddress kMute{kAudioDevicePropertyMute, kAudioDevicePropertyScopeOutput, 0};
// Per-channel volume addresses: element 1 is the left channel and element 2 the right. The failure
// injected for element 2 therefore hits only kRight.
constexpr AudioObjectPropertyAddress kLeft{kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, 1};
constexpr AudioObjectPropertyAddress kRight{kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, 2};
// Master volume address, written through serviceSetPropertyData. The test expects one write to it
// to set both channel volumes.
constexpr AudioObjectPropertyAddress kMaster{kAudioHardwareServiceDeviceProperty_VirtualMasterVolume,
                                             kAudioDevicePropertyScopeOutput, 0};

// Builds a WAV of a sine tone at amplitude 16000 out of 32768, about 0.49 of full scale, so its
// RMS is near 16000/√2/32768 ≈ 0.345. With several channels, each frame repeats the same sample on
// every channel. For example, toneWav(500, 0.5) holds 22050 frames.
QByteArray toneWav(double hz, double seconds, int channels = 1)
{
    PcmSound s;
    s.sampleRate = 44100;
    s.channels = channels;
    // The frame count is truncated toward zero, so a length that is not a whole number of samples
    // loses its last fraction.
    const int frames = int(seconds * 44100);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.samples.append(qint16(16000 * std::sin(2 * std::numbers::pi * hz * i / 44100.0)));
    return writeWav(s);
}

// 16-bit signed, packed, mono at 44100 Hz, so a frame is 2 bytes. A 32768-byte buffer holds 16384
// samples, about 0.37 s.
AudioStreamBasicDescription monoFormat()
{
    AudioStreamBasicDescription f;
    f.mSampleRate = 44100;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    f.mBytesPerPacket = f.mBytesPerFrame = 2;
    f.mFramesPerPacket = f.mChannelsPerFrame = 1;
    f.mBitsPerChannel = 16;
    return f;
}

// A recording queue of three 32768-byte buffers that keeps what the microphone delivers.
struct Recorder
{
    // Guards buffers, which the input callback appends to while the test thread reads them through
    // count() and lastRms().
    std::mutex mutex;
    QList<QByteArray> buffers;
    // Starts true and is cleared only if a callback runs on the thread that built the Recorder, so
    // it stays true only when every delivery came from elsewhere.
    std::atomic<bool> offMainThread{true};
    Qt::HANDLE mainThread = QThread::currentThreadId();
    // Null when newInput fails. In that case status carries the error and no buffers are
    // allocated.
    std::unique_ptr<AudioInputQueue> queue;
    OSStatus status = 0;

    Recorder()
    {
        // The callback copies the filled bytes under the lock, then hands the same buffer back to
        // the queue so it can be filled again.
        queue = audioInput().newInput(monoFormat(), [this](AudioInputQueue *q, AudioQueueBuffer *b) {
            if (QThread::currentThreadId() == mainThread)
                offMainThread = false;
            {
                std::lock_guard lock(mutex);
                buffers.append(QByteArray(static_cast<const char *>(b->mAudioData), int(b->mAudioDataByteSize)));
            }
            q->enqueueBuffer(b);
        }, &status);
        // Without a queue the constructor stops here. The "no microphone" case relies on this to
        // leave queue null.
        if (!queue)
            return;
        // Three buffers are queued before start, so the queue has somewhere to record as soon as
        // it runs.
        for (int i = 0; i < 3; ++i) {
            AudioQueueBuffer *b = nullptr;
            queue->allocateBuffer(32768, &b);
            queue->enqueueBuffer(b);
        }
        // Metering is switched on so that getCurrentLevelMeter has a reading later.
        queue->setLevelMeteringEnabled(1);
    }
    // RMS of the newest buffer's samples as a fraction of full scale.
    double lastRms()
    {
        std::lock_guard lock(mutex);
        // Returns -1 when nothing has been recorded yet, so "no buffer" is told apart from a
        // silent one, which gives 0.
        if (buffers.isEmpty())
            return -1;
        // Reads the bytes as 16-bit samples, matching monoFormat, so the sample count is half the
        // byte count.
        const auto *s = reinterpret_cast<const qint16 *>(buffers.last().constData());
        const int n = int(buffers.last().size() / 2);
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += double(s[i]) * s[i];
        // Divides by 32768 to scale to full range. A full buffer of the test tone gives about
        // 0.345.
        return std::sqrt(sum / n) / 32768.0;
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(buffers.size());
    }
};

// Fixture that runs the sound tests in virtual audio time with no room noise, so recordings depend
// only on what is played.
class SimulatedSound : public SimulatedMac
{
protected:
    void SetUp() override
    {
        SimulatedMac::SetUp();
        // Virtual time makes advanceAudio the only thing that moves playback and recording
        // forward, which keeps buffer counts exact.
        sim::useVirtualAudioTime(true);
        sim::setRoomNoise(0.0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, restoring real audio time before the base fixture tears
        // down.
        sim::useVirtualAudioTime(false);
        SimulatedMac::TearDown();
    }
    // Reads the default output device id. A failed read is reported by the EXPECT and the id 0 is
    // returned.
    static AudioObjectID device()
    {
        quint32 id = 0;
        EXPECT_EQ(audioHardware().getPropertyData(kAudioObjectSystemObject, kDefaultOutput, id), kAudioNoError);
        return id;
    }
    // Plays a tone panned as asked and records 1.2 s of it; the RMS heard.
    static double heard(float pan)
    {
        Recorder r;
        EXPECT_EQ(r.queue->start(), kAudioNoError);
        auto player = makeAudioPlayer(toneWav(1000, 2.0));
        player->setPan(pan);
        player->play();
        sim::advanceAudio(1200);
        player->stop();
        return r.lastRms();
    }
};

} // namespace

TEST_F(SimulatedSound, OutputDevicePropertiesAnswerFromTheProfileAndLogEveryWrite)
{
    const AudioObjectID id = device();
    EXPECT_EQ(id, 73u);
    quint32 v = 0;
    EXPECT_EQ(audioHardware().getPropertyData(id, kSource, v), kAudioNoError);
    EXPECT_EQ(v, kDataSourceInternalSpeaker);
    EXPECT_EQ(audioHardware().getPropertyData(id, kMute, v), kAudioNoError);
    EXPECT_EQ(v, 0u);

    // Makes every write to volume element 2 fail with unknown-property. This covers kRight only;
    // kLeft and kMaster are unaffected.
    sim::failAudioProperty(kAudioDevicePropertyVolumeScalar, 2, kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(audioHardware().setPropertyData(id, kMute, 1), kAudioNoError);
    EXPECT_EQ(audioHardware().setPropertyData(id, kLeft, audioFloatBits(0.6f)), kAudioNoError);
    EXPECT_EQ(audioHardware().setPropertyData(id, kRight, audioFloatBits(0.6f)), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(audioHardware().serviceSetPropertyData(id, kMaster, audioFloatBits(0.3f)), kAudioNoError);
    // id + 1 is no device, so this write fails with a bad-object error yet still appears in the
    // log.
    EXPECT_EQ(audioHardware().setPropertyData(id + 1, kMute, 0), kAudioHardwareBadObjectError);

    // The five entries are the five writes in order, counting the failed one and the bad-object
    // one. Reads made earlier are not logged.
    const auto log = sim::audioWriteLog();
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0].address, kMute);
    EXPECT_EQ(log[1].address, kLeft);
    EXPECT_FLOAT_EQ(audioBitsFloat(log[1].value), 0.6f);
    EXPECT_EQ(log[2].status, kAudioHardwareUnknownPropertyError);
    EXPECT_TRUE(log[3].throughHardwareService);
    EXPECT_EQ(log[4].object, id + 1);
    const auto state = sim::audioOutputState();
    EXPECT_TRUE(state.muted);
    EXPECT_FLOAT_EQ(state.leftVolume, 0.3f); // the master volume sets both channels
    EXPECT_FLOAT_EQ(state.rightVolume, 0.3f);

    // Headphones plugged in, then a device whose data source cannot be read, then none at all.
    sim::setOutputDataSource(kDataSourceHeadphones);
    // The status is not checked here; only the value read back matters.
    audioHardware().getPropertyData(id, kSource, v);
    EXPECT_EQ(v, kDataSourceHeadphones);
    // With no data source at all, reading kSource must fail rather than return a stale value.
    sim::setOutputDataSource(std::nullopt);
    EXPECT_NE(audioHardware().getPropertyData(id, kSource, v), kAudioNoError);
    sim::setDefaultOutputDevice(std::nullopt);
    EXPECT_NE(audioHardware().getPropertyData(kAudioObjectSystemObject, kDefaultOutput, v), kAudioNoError);

    // A reset goes back to the profile and forgets the log.
    sim::reset();
    // After reset the device id is the profile's again, even though the default output device was
    // removed above.
    EXPECT_EQ(device(), 73u);
    EXPECT_TRUE(sim::audioWriteLog().isEmpty());
    EXPECT_FALSE(sim::audioOutputState().muted);
}

TEST_F(SimulatedSound, PlayerFinishesAfterItsSoundUnlessStopped)
{
    QString error;
    // Bytes that are not a WAV give no player and a non-empty error text.
    EXPECT_EQ(makeAudioPlayer("not a sound", &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    auto player = makeAudioPlayer(toneWav(500, 0.5));
    ASSERT_TRUE(player);
    // 22050 frames at 44100 Hz is 0.5 s.
    EXPECT_NEAR(player->duration(), 0.5, 1e-6);
    int finished = 0;
    // A successful finish adds 1 and a failed one adds 100. A total of exactly 1 therefore proves
    // one successful finish and no failure.
    player->setFinishHandler([&](bool ok) { finished += ok ? 1 : 100; });
    player->play();
    EXPECT_EQ(sim::playingSounds(), 1);
    // At 450 ms the 500 ms sound is still running. The next 100 ms, reaching 550 ms, passes its
    // end.
    sim::advanceAudio(450);
    EXPECT_EQ(finished, 0);
    sim::advanceAudio(100);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sim::playingSounds(), 0);

    // Plays again, then stops at 100 ms. Advancing well past the end leaves finished at 1, so
    // stopping calls the handler neither with true nor with false.
    player->play();
    sim::advanceAudio(100);
    player->stop();
    sim::advanceAudio(1000);
    EXPECT_EQ(finished, 1);
}

TEST_F(SimulatedSound, MicrophoneHearsEachSpeakerThroughThePanOnItsOwnThread)
{
    // Centred pan, both speakers working: the reference level.
    const double both = heard(0.0f);
    EXPECT_GT(both, 0.1);
    // One speaker dead: a tone panned to it is not heard, the other one still is.
    sim::setSpeaker(sim::Speaker::Left, {false, 0, 0, 0});
    EXPECT_LT(heard(-1.0f), 0.001);
    EXPECT_GT(heard(1.0f), 0.05);
    // A tone panned fully right into one speaker is expected at half the RMS of the centred tone
    // on both speakers, within 10%.
    EXPECT_NEAR(heard(1.0f) * 2, both, both * 0.1);
    sim::reset();
    // Room noise is set to 0 again after reset, as in SetUp, so the silence checks below measure
    // 0.
    sim::setRoomNoise(0.0);

    // Muted, or the volume at 0: the speakers are silent.
    sim::setAudioOutputState({true, 0.5f, 0.5f});
    EXPECT_LT(heard(0.0f), 0.001);
    sim::setAudioOutputState({false, 0.0f, 0.0f});
    EXPECT_LT(heard(0.0f), 0.001);
    // Volume is restored so that only the output source and the speaker models decide what is
    // heard below.
    sim::setAudioOutputState({false, 0.5f, 0.5f});
    // On the headphones the speakers are silent and the headphones held to the microphone are
    // heard, each channel through its own model.
    sim::setOutputDataSource(kDataSourceHeadphones);
    // Both speakers are killed to show that the headphones are heard without them.
    sim::setSpeaker(sim::Speaker::Left, {false, 0, 0, 0});
    sim::setSpeaker(sim::Speaker::Right, {false, 0, 0, 0});
    EXPECT_GT(heard(0.0f), 0.05);
    // With the left headphone dead, a tone panned left is silent and one panned right is still
    // heard.
    sim::setSpeaker(sim::Speaker::HeadphoneLeft, {false, 0, 0, 0});
    EXPECT_LT(heard(-1.0f), 0.001);
    EXPECT_GT(heard(1.0f), 0.02);
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    EXPECT_LT(heard(1.0f), 0.001) << "the speakers stayed dead";

    // A dead microphone records silence, room noise included; a quiet room is heard.
    sim::setMicrophone({true, false, 1.0});
    // The dead microphone must give exactly 0.0 even with room noise on.
    sim::setRoomNoise(0.01, 3);
    EXPECT_EQ(heard(0.0f), 0.0);
    sim::setMicrophone({true, true, 1.0});
    // Speakers are dead, so what a working microphone records is room noise alone, near its 0.01
    // level.
    sim::setSpeaker(sim::Speaker::Left, {false, 0, 0, 0});
    sim::setSpeaker(sim::Speaker::Right, {false, 0, 0, 0});
    EXPECT_NEAR(heard(0.0f), 0.01, 0.001);

    // Records with nothing playing, for 2 s of virtual time.
    Recorder r;
    r.queue->start();
    sim::advanceAudio(2000);
    EXPECT_EQ(r.count(), 5); // 88200 samples: five whole 16384-sample buffers
    // Checks that every delivery happened off the thread that made the Recorder.
    EXPECT_TRUE(r.offMainThread);
    AudioQueueLevelMeterState level;
    r.queue->getCurrentLevelMeter(&level, 1);
    // The average meter level tracks the 0.01 room noise, and the peak lies above the average.
    EXPECT_NEAR(level.mAveragePower, 0.01, 0.002);
    EXPECT_GT(level.mPeakPower, level.mAveragePower);
}

TEST_F(SimulatedSound, ControlPanelPlugsAndUnplugsHeadphones)
{
    QWidget *panel = sim::openControlPanel();
    ASSERT_NE(panel, nullptr);
    auto *plug = panel->findChild<QPushButton *>("headphonesPlugged");
    ASSERT_NE(plug, nullptr);
    EXPECT_FALSE(plug->isChecked());
    plug->click();
    EXPECT_EQ(sim::outputDataSource(), kDataSourceHeadphones);
    plug->click();
    EXPECT_EQ(sim::outputDataSource(), kDataSourceInternalSpeaker);
    panel->close();
}

TEST_F(SimulatedSound, InputQueueStopsAtOnceAndDeliversNothingAfterwards)
{
    Recorder r;
    quint32 running = 1;
    // The queue reports not running until start is called, even though its buffers are already
    // queued.
    r.queue->getIsRunning(running);
    EXPECT_EQ(running, 0u);
    r.queue->start();
    r.queue->getIsRunning(running);
    EXPECT_EQ(running, 1u);
    // 500 ms is 22050 samples, enough for exactly one 16384-sample buffer.
    sim::advanceAudio(500);
    EXPECT_EQ(r.count(), 1);
    // After an immediate stop, 2 s of virtual time deliver nothing more.
    r.queue->stop(true);
    sim::advanceAudio(2000);
    EXPECT_EQ(r.count(), 1);
    r.queue->start(); // the same queue records again
    // 400 ms is 17640 samples, so a second whole buffer arrives.
    sim::advanceAudio(400);
    EXPECT_EQ(r.count(), 2);
    // Destroying the queue also ends delivery: the count stays at 2.
    r.queue.reset();
    sim::advanceAudio(2000);
    EXPECT_EQ(r.count(), 2);

    // Without a microphone no queue can be made.
    sim::setMicrophone({false, false, 0});
    Recorder none;
    EXPECT_EQ(none.queue, nullptr);
    EXPECT_NE(none.status, kAudioNoError);
}

TEST(WavFile, ReadsWhatItWritesAndRefusesOtherFormats)
{
    PcmSound s{44100, 2, {1, -2, 3, -4, 32767, -32768}};
    const auto back = readWav(writeWav(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->frames(), 3);
    EXPECT_EQ(back->samples, s.samples);

    QByteArray eightBit = writeWav(s);
    eightBit[34] = 8;
    QString error;
    EXPECT_FALSE(readWav(eightBit, &error));
    EXPECT_TRUE(error.contains(QLatin1String("16-bit")));
    QByteArray cut = writeWav(s);
    cut.chop(4);
    EXPECT_FALSE(readWav(cut));
    EXPECT_FALSE(readWav(QByteArray("RIFF")));
}
