#pragma once
// The microphone-and-speaker test: one page for the microphone and both speakers. Start checks
// that the sound goes to the built-in speakers (else asks to unplug headphones, or to skip), sets
// the output volume, plays every test tone on the left and then on the right while the shared
// listener reads the microphone, labels each tone with its loudest level, and judges the three
// items from what was heard. The output's mute and volume are put back when the test ends or the
// page is left.
// Where it departs from the common cycle: it stands for the rows of the three items that the run
// holds; appearing selects no row; a swipe moves nowhere; the verdicts show the page after the
// largest present row at once; the auto run stopping stops the run; after a stop the button shows
// the status of the present items' marks, and every pass shows "Complete".
#include "exams/exam_screen_frame.h"
#include "exams/media/output_device_control.h"

#include <QList>
#include <memory>

class MicrophoneSpeakerRun;
class QKListener;
class QLabel;
class ToneRunPanel;
namespace platform {
class AudioRecorder;
}

class MicrophoneAndSpeakerViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr float kVolume = 0.6f; // each channel's output volume during the test

    explicit MicrophoneAndSpeakerViewController(QWidget *parent = nullptr);
    ~MicrophoneAndSpeakerViewController() override;

    void initializeObjects() override;
    void resetObjects() override;
    void startTesting() override;
    void stopTesting() override;
    void testFinished() override;
    void autoRunStopped() override;
    void viewWillDisappear() override;

    // The output check: the built-in speakers start the tones, anything else asks to unplug.
    void detectHeadphone();
    // Unmutes the output and sets both channels (the output's state is saved first).
    bool SetVolume();

    // Widgets, for tests.
    ToneRunPanel *panel() const { return m_panel; }
    QLabel *freqLabel(int index) const;
    MicrophoneSpeakerRun *run() const { return m_run; }
    // Why the items are not available when this computer's sound input failed them (hidden
    // otherwise).
    QLabel *computerInputNotice() const { return m_computerInputNotice; }

protected:
    int stoppedStatus() const override;
    std::optional<int> nextExamRow() const override;

private:
    void FrequencyButtonPressed();
    void startRun();
    void judged(bool leftPassed, bool rightPassed);
    void computerInputFailed(const QString &deviceName);
    void record(const QString &key, bool passed);
    void sendTestData();
    QList<int> presentRows() const;
    bool allPresentDecided() const;

    QKListener *m_listener = nullptr;
    MicrophoneSpeakerRun *m_run = nullptr;
    OutputDeviceControl m_output;
    std::unique_ptr<platform::AudioRecorder> m_recorder;
    ToneRunPanel *m_panel = nullptr;
    QLabel *m_computerInputNotice = nullptr;
    bool m_volumeSheetUp = false;
};
