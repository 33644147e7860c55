#pragma once
// The headphone test: the sound must go to headphones on the jack (else a sheet asks for them,
// and after OK a silent poll waits for them every 0.5 s); the output is unmuted and set to 0.8,
// every test tone plays on the left and then on the right while the shared listener reads the
// microphone 20 times a second, and the exam passes when both channels heard at least three tones
// with at least five readings each. A reading counts only for the tone playing when it was taken.
// Where it departs from the common cycle: the countdown starts again with each tone, so the limit
// covers one tone; the auto run stopping silences the tones. Every stop and leaving the page end the
// tones, the readings and the poll, and put the output's volume and mute back.
#include "exams/media/headphone_screen_frame.h"
#include "exams/media/output_device_control.h"

class MicrophoneSpeakerRun;
class QKListener;
class QLabel;
class ToneRunPanel;

class HeadphoneViewController : public HeadphoneScreenFrame
{
    Q_OBJECT
public:
    static constexpr float kVolume = 0.8f;
    static constexpr int kHitsPerTone = 5;
    static constexpr int kPassToneCount = 3;
    static constexpr int kDetectIntervalMs = 500;

    explicit HeadphoneViewController(QWidget *parent = nullptr);
    ~HeadphoneViewController() override;

    void initializeObjects() override;
    void startTesting() override;
    void stopTesting() override;
    void autoRunStopped() override;

    // The output check: headphones start the tones, anything else asks for them once, then polls.
    void detectHeadphone() override;
    // Unmutes the output and sets its volume (the output's state is saved first).
    bool SetVolume();

    // For tests.
    MicrophoneSpeakerRun *run() const { return m_run; }
    ToneRunPanel *panel() const { return m_panel; }
    QLabel *hintLabel() const { return m_hint; }

private:
    void FrequencyButtonPressed();
    void startRun();
    void judged(bool leftPassed, bool rightPassed);

    QKListener *m_listener = nullptr;
    MicrophoneSpeakerRun *m_run = nullptr;
    ToneRunPanel *m_panel = nullptr;
    QLabel *m_hint = nullptr;
    OutputDeviceControl m_output;
};
