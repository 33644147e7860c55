// The output device control of the speaker tests on the simulated output device: which writes
// SetVolume makes, in which order, what it answers, and how mute and volume are put back.
#include "exams/media/output_device_control.h"

#include "platform/sim_audio_control.h"
#include "support/sensors_fixture.h"

using namespace platform;

namespace {
// Each case reconfigures the simulator through refuse and then reads back every write the control
// made.
class OutputDevice : public SensorsMac
{
protected:
    // The writes as "selector/element=value" ("!" after a failed one; "svc:" through the service).
    static QStringList writes()
    {
        // Renders the simulator's audio write log in order, one string per write.
        QStringList out;
        for (const auto &w : sim::audioWriteLog()) {
            // The selector is a four-character code. Printing it in hex and decoding those digits
            // as bytes gives its text, so the mute selector prints as "mute".
            const QByteArray sel = QByteArray::number(w.address.mSelector, 16);
            QString name = QString::fromLatin1(QByteArray::fromHex(sel));
            // Mute writes carry an integer. Volume writes carry float bits, which audioBitsFloat
            // turns back so that 0.6 prints as "0.6".
            QString value = w.address.mSelector == kAudioDevicePropertyMute ? QString::number(w.value)
                                                                            : QString::number(audioBitsFloat(w.value));
            out << (w.throughHardwareService ? "svc:" : "") + name + "/" + QString::number(w.address.mElement) + "="
                       + value + (w.status != kAudioNoError ? "!" : "");
        }
        return out;
    }
    // A fresh output device whose mute, channel volumes and master volume answer these statuses.
    static void refuse(OSStatus mute, OSStatus left, OSStatus right, OSStatus master)
    {
        // Resetting first empties the write log and clears earlier refusals. Element 0 is used for
        // mute and master, and elements 1 and 2 for the left and right channels.
        sim::reset();
        sim::failAudioProperty(kAudioDevicePropertyMute, 0, mute);
        sim::failAudioProperty(kAudioDevicePropertyVolumeScalar, 1, left);
        sim::failAudioProperty(kAudioDevicePropertyVolumeScalar, 2, right);
        sim::failAudioProperty(kAudioHardwareServiceDeviceProperty_VirtualMasterVolume, 0, master);
    }
};
} // namespace

TEST_F(OutputDevice, SetVolumeTruthTableWithItsWriteOrder)
{
    // A status of 0 lets a write through, and this error status refuses it.
    const OSStatus no = kAudioHardwareUnknownPropertyError;
    const struct
    {
        const char *name;
        OSStatus mute, left, right, master;
        bool device;
        bool result;
        QStringList writes;
    } cases[] = {
        {"all settable", 0, 0, 0, 0, true, true, {"mute/0=0", "volm/1=0.6", "volm/2=0.6"}},
        {"unmute refused", no, 0, 0, 0, true, false, {"mute/0=0!", "volm/1=0.6", "volm/2=0.6"}},
        {"channels refused, master set", 0, no, no, 0, true, true,
         {"mute/0=0", "volm/1=0.6!", "svc:vmvc/0=0.6", "volm/2=0.6!", "svc:vmvc/0=0.6"}},
        {"channels refused, unmute refused", no, no, no, 0, true, false,
         {"mute/0=0!", "volm/1=0.6!", "svc:vmvc/0=0.6", "volm/2=0.6!", "svc:vmvc/0=0.6"}},
        {"nothing settable", 0, no, no, no, true, false,
         {"mute/0=0", "volm/1=0.6!", "svc:vmvc/0=0.6!", "volm/2=0.6!", "svc:vmvc/0=0.6!"}},
        {"left only", 0, 0, no, no, true, true, {"mute/0=0", "volm/1=0.6", "volm/2=0.6!", "svc:vmvc/0=0.6!"}},
        {"no default device", 0, 0, 0, 0, false, false, {}},
    };
    // The table shows the order: SetVolume unmutes first, then writes each channel, and a refused
    // channel is followed by a master write through the service with the same value. The result is
    // true only when the unmute succeeded and at least one volume write did, as in "left only".
    for (const auto &c : cases) {
        refuse(c.mute, c.left, c.right, c.master);
        // Removing the default device comes after refuse, because refuse resets the simulator.
        if (!c.device)
            sim::setDefaultOutputDevice(std::nullopt);
        OutputDeviceControl control;
        EXPECT_EQ(control.setVolume(0.6f, 0.6f), c.result) << c.name;
        // Without a device the writes go to object 0 and fail; only their order matters there.
        if (c.device)
            EXPECT_EQ(writes(), c.writes) << c.name;
        else
            EXPECT_EQ(writes().size(), 5) << c.name;
    }
}

TEST_F(OutputDevice, MasterVolumeTruthTableWithItsWriteOrder)
{
    // setMasterVolume reverses the fallback. It unmutes, then writes the master through the
    // service, and it writes both channels only when the master is refused. With the master
    // refused, both channels must succeed for true.
    const OSStatus no = kAudioHardwareUnknownPropertyError;
    const struct
    {
        const char *name;
        OSStatus mute, left, right, master;
        bool result;
        QStringList writes;
    } cases[] = {
        {"master set", 0, 0, 0, 0, true, {"mute/0=0", "svc:vmvc/0=0.8"}},
        {"master set, unmute refused", no, 0, 0, 0, false, {"mute/0=0!", "svc:vmvc/0=0.8"}},
        {"master refused, both channels set", 0, 0, 0, no, true, {"mute/0=0", "svc:vmvc/0=0.8!", "volm/1=0.8", "volm/2=0.8"}},
        {"master refused, right refused", 0, 0, no, no, false,
         {"mute/0=0", "svc:vmvc/0=0.8!", "volm/1=0.8", "volm/2=0.8!"}},
    };
    for (const auto &c : cases) {
        refuse(c.mute, c.left, c.right, c.master);
        OutputDeviceControl control;
        EXPECT_EQ(control.setMasterVolume(0.8f), c.result) << c.name;
        EXPECT_EQ(writes(), c.writes) << c.name;
    }
}

TEST_F(OutputDevice, SaveAndRestorePutMuteAndVolumeBack)
{
    // The saved state is muted with unequal channel volumes, so restore has to put back three
    // distinct values.
    sim::setAudioOutputState({true, 0.25f, 0.75f});
    OutputDeviceControl control;
    control.save();
    control.setVolume(0.6f, 0.6f);
    control.save(); // a second save keeps the first state
    EXPECT_FALSE(sim::audioOutputState().muted);
    control.restore();
    const auto state = sim::audioOutputState();
    EXPECT_TRUE(state.muted);
    EXPECT_FLOAT_EQ(state.leftVolume, 0.25f);
    EXPECT_FLOAT_EQ(state.rightVolume, 0.75f);
    // The first three writes are SetVolume's unmute and two channel writes. Restore writes both
    // channel volumes first and the mute last.
    EXPECT_EQ(writes().mid(3), (QStringList{"volm/1=0.25", "volm/2=0.75", "mute/0=1"}));
    control.restore(); // nothing saved any more: nothing written
    // 3 writes from SetVolume plus 3 from the first restore make 6. The second restore adds none
    // because the saved state was used up.
    EXPECT_EQ(writes().size(), 6);
}

TEST_F(OutputDevice, OnlyTheBuiltInSpeakerCounts)
{
    // Only the internal-speaker data source counts. Headphones or no data source fail the check.
    EXPECT_TRUE(OutputDeviceControl::isBuiltInSpeaker(OutputDeviceControl::readOutput()));
    sim::setOutputDataSource(kDataSourceHeadphones);
    EXPECT_FALSE(OutputDeviceControl::isBuiltInSpeaker(OutputDeviceControl::readOutput()));
    sim::setOutputDataSource(std::nullopt);
    EXPECT_FALSE(OutputDeviceControl::isBuiltInSpeaker(OutputDeviceControl::readOutput()));
    sim::setOutputDataSource(kDataSourceInternalSpeaker);
    // With no default device, readOutput reports kAudioObjectUnknown, and the check fails even
    // though the data source is the internal speaker.
    sim::setDefaultOutputDevice(std::nullopt);
    const auto none = OutputDeviceControl::readOutput();
    EXPECT_EQ(none.device, kAudioObjectUnknown);
    EXPECT_FALSE(OutputDeviceControl::isBuiltInSpeaker(none));
}
