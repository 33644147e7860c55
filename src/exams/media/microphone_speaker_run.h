#pragma once
// One tone run of the microphone-and-speaker test, free of widgets: every test tone panned fully
// left, then every tone fully right, while the shared listener is read every 0.05 s. Readings in
// the channel's frequency windows are kept per channel with the tone playing at the time, and a
// reading counts only for that tone; the loudest peak level of each tone goes into the test log's
// record. When the right channel's last tone ends the run judges both channels and reports it.
// The headphone test runs the same way with its own pass rules.
#include "exams/media/microphone_speaker_rules.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QKListener;
class SeamTimer;
namespace platform {
class AudioPlayer;
}

class MicrophoneSpeakerRun : public QObject
{
    Q_OBJECT
public:
    using PassRules = MicrophoneSpeakerRules::PassRules;
    static constexpr double kTolerantRange = 100;                         // half-width of a frequency window, Hz
    static constexpr int kReadingIntervalMs = 50;

    // `tones`: the tone numbers (at most the first six are played), each the file
    // "<folder>/<tone>.wav".
    MicrophoneSpeakerRun(QKListener *listener, const QList<int> &tones, const QString &folder,
                         QObject *parent = nullptr, const PassRules &rules = PassRules{});
    ~MicrophoneSpeakerRun() override;

    QList<int> tones() const { return m_tones; }
    // Whether the run can listen. The simulated Mac's microphone always can; this computer's own
    // sound input, standing in for it, is opened once and closed again to see. When it cannot,
    // computerInputFailed is emitted and the answer is false. A screen asks at Start, before it
    // asks the operator to plug or unplug anything: nothing the operator does there can judge
    // the Mac with an input this computer lacks.
    bool computerInputListens();
    // Starts a run: the listener listens, the readings begin, tone 0 plays on the left (or
    // computerInputFailed, and no run).
    void start();
    // Ends a run without a verdict: listener, player and readings stop.
    void stop();
    bool isRunning() const { return m_running; }

    // The test log's record: "Left Frequency <i>" / "Right Frequency <i>" -> that tone's peak level.
    QVariantMap logDictionary() const { return m_logDictionary; }
    void clearLogDictionary() { m_logDictionary.clear(); }
    float channel() const { return m_channel; }
    int fileNumber() const { return m_fileNumber; }

    // One reading (the 0.05 s timer calls it).
    void getFrequency();

signals:
    // A run started (true) or ended, judged or stopped (false).
    void runningChanged(bool running);
    // Tone `index` of the channel began (left 0-5, right 6-11 as the screen's labels count).
    void toneStarted(int labelIndex);
    // It ended with its loudest peak level (nothing: no level was read).
    void toneEnded(int labelIndex, std::optional<float> maxLevel);
    // A tone file could not be played; the run stands still.
    void playFailed(const QString &error);
    // The right channel's last tone ended: the verdict of each channel.
    void judged(bool leftPassed, bool rightPassed);
    // A run could not start: this computer's own sound input, standing in for the Mac's
    // microphone, is missing (an empty name) or cannot be opened.
    void computerInputFailed(const QString &deviceName);

private:
    void play(int index, float channel);
    void toneFinished();
    void judge();
    int labelIndex() const;

    QKListener *m_listener;
    QList<int> m_tones;
    QString m_folder;
    MicrophoneSpeakerRules::Windows m_windows;
    SeamTimer *m_readings;
    std::unique_ptr<platform::AudioPlayer> m_player;
    bool m_running = false;
    float m_channel = MicrophoneSpeakerRules::kLeftChannel;
    int m_fileNumber = 0;
    std::optional<float> m_maxDb;
    PassRules m_rules;
    QList<float> m_leftReadings, m_rightReadings;
    QList<int> m_leftPlaying, m_rightPlaying; // the tone playing at each reading
    QVariantMap m_logDictionary;
};
