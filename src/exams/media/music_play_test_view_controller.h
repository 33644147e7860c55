#pragma once
// The music playback test (factory mode): Start makes sure the sound goes to the built-in
// speakers (a sheet asks to unplug headphones: OK checks again, Skip moves to the next exam
// without a verdict), sets the output volume to 0.8 (the master volume first, each channel when it
// refuses), plays the bundle's "music_play_test.wav" once, and the operator judges with Pass and
// Fail. The countdown's end fails the item unless it is not available. The output's mute and
// volume come back when the test ends or the page is left.
#include "exams/exam_screen_frame.h"
#include "exams/media/output_device_control.h"

#include <memory>

class QLabel;
namespace platform {
class AudioPlayer;
}

class MusicPlayTestViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr float kVolume = 0.8f;

    explicit MusicPlayTestViewController(QWidget *parent = nullptr);
    ~MusicPlayTestViewController() override;

    void initializeObjects() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;

    void detectHeadphone();
    bool SetVolume();
    void playAudioWithURL(const QString &path);

    // "<test tones folder>/music_play_test.wav".
    QString urlStr() const;
    bool isPlaying() const;
    QLabel *hintLabel() const { return m_hint; }

private:
    QLabel *m_hint = nullptr;
    std::unique_ptr<platform::AudioPlayer> m_player;
    OutputDeviceControl m_output;
};
