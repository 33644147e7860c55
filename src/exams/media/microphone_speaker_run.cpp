/*
 * Plays the test tones and judges both channels. start sets the state and plays tone 0 on the
 * left. Each tone's finish handler calls toneFinished, which logs the peak and plays the next
 * tone: all left tones first, then all right tones, then judge. getFrequency runs every 50 ms
 * throughout and fills the per-channel readings, which judge turns into a verdict. stop ends
 * everything without a verdict, and toneFinished ignores any handler that fires after it.
 */
#include "exams/media/microphone_speaker_run.h"

#include "app/timer_seam.h"
#include "exams/media/qk_listener.h"
#include "platform/audio.h"
#include "service/quenvo_log_sender.h"

#include <QFile>

using namespace MicrophoneSpeakerRules;

namespace {
void log(const QString &text, uint level = 1)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}
} // namespace

MicrophoneSpeakerRun::MicrophoneSpeakerRun(QKListener *listener, const QList<int> &tones, const QString &folder,
                                           QObject *parent, const PassRules &rules)
    : QObject(parent), m_listener(listener), m_tones(tones.mid(0, kMaxTones)), m_folder(folder),
      m_windows(windows(kTolerantRange)), m_readings(new SeamTimer(this)), m_rules(rules)
{
    m_readings->setInterval(kReadingIntervalMs);
    connect(m_readings, &SeamTimer::timeout, this, &MicrophoneSpeakerRun::getFrequency);
}

MicrophoneSpeakerRun::~MicrophoneSpeakerRun() = default;

int MicrophoneSpeakerRun::labelIndex() const
{
    return m_channel == kLeftChannel ? m_fileNumber : m_fileNumber + kMaxTones;
}

bool MicrophoneSpeakerRun::computerInputListens()
{
    // Only this computer's own input is probed. It is opened and closed at once so that start can
    // open it again.
    if (!platform::audioInput().isComputerDevice())
        return true;
    if (m_running)
        return true; // listening already
    if (m_listener->listen()) {
        m_listener->stop(); // the run opens it again when it starts
        return true;
    }
    emit computerInputFailed(platform::audioInput().deviceName());
    return false;
}

void MicrophoneSpeakerRun::start()
{
    if (m_tones.isEmpty())
        return;
    // A failed listen stops the run only for this computer's input; any other input goes on to
    // play.
    if (!m_listener->listen() && platform::audioInput().isComputerDevice()) {
        // This computer's input stands in for the Mac's microphone and cannot record (it may have
        // gone since Start asked): no tone is played for nobody to hear.
        emit computerInputFailed(platform::audioInput().deviceName());
        return;
    }
    m_readings->start();
    m_running = true;
    m_fileNumber = 0;
    // Every run begins on the left, also after one stopped during the right channel.
    m_channel = kLeftChannel;
    m_leftReadings.clear();
    m_rightReadings.clear();
    m_leftPlaying.clear();
    m_rightPlaying.clear();
    emit runningChanged(true);
    play(0, m_channel);
}

void MicrophoneSpeakerRun::stop()
{
    m_listener->stop();
    if (m_player)
        m_player->stop();
    const bool wasRunning = m_running;
    m_running = false;
    m_readings->stop();
    if (wasRunning)
        emit runningChanged(false);
}

void MicrophoneSpeakerRun::getFrequency()
{
    const float f = m_listener->frequency();
    const float p = m_listener->peakPower();
    // With no level set yet, a peak is kept only when it is above 0.
    if (p > m_maxDb.value_or(0.0f))
        m_maxDb = p;
    // The peak is tracked before this window check, so out-of-window readings still count toward
    // the tone's level.
    if (!inWindows(f, m_windows))
        return;
    // Index-aligned with the readings, because judge pairs reading i with playing tone i. An index
    // out of range gives 0.
    const int playing = m_tones.value(m_fileNumber);
    if (m_channel == kLeftChannel) {
        m_leftReadings.append(f);
        m_leftPlaying.append(playing);
    } else if (m_channel == kRightChannel) {
        m_rightReadings.append(f);
        m_rightPlaying.append(playing);
    }
}

void MicrophoneSpeakerRun::play(int index, float channel)
{
    m_channel = channel;
    m_fileNumber = index;
    emit toneStarted(labelIndex());
    // The tone number names the file, for example 1000 in folder F gives "F/1000.wav".
    QFile file(QStringLiteral("%1/%2.wav").arg(m_folder).arg(m_tones.at(index)));
    QString error;
    if (file.open(QIODevice::ReadOnly)) {
        m_player = platform::makeAudioPlayer(file.readAll(), &error);
    } else {
        m_player.reset();
        error = file.errorString();
    }
    // When the file cannot be read or played, no finish handler is set, so no next tone follows
    // and no verdict comes, while the readings timer keeps running.
    if (!m_player) {
        log(QStringLiteral("start :play error :%1 !!").arg(error));
        emit playFailed(error);
        return;
    }
    m_player->prepareToPlay();
    m_player->setPan(channel);
    m_player->setFinishHandler([this](bool) { toneFinished(); });
    if (m_player->play())
        log(QStringLiteral("start :play !!"));
}

void MicrophoneSpeakerRun::toneFinished()
{
    // A finish that arrives after stop or judge does nothing.
    if (!m_running)
        return;
    emit toneEnded(labelIndex(), m_maxDb);
    const QString key = (m_channel == kLeftChannel ? QStringLiteral("Left Frequency %1") : QStringLiteral("Right Frequency %1"))
                            .arg(m_fileNumber);
    if (m_maxDb)
        m_logDictionary.insert(key, double(*m_maxDb));
    else
        m_logDictionary.remove(key);
    // The level is reset to 0 rather than emptied, so from the next tone on a tone with no
    // positive peak reports and logs 0.
    m_maxDb = 0.0f;
    // Example with 6 tones: left 5 ends, so right 0 plays; right 5 ends, so the run judges.
    if (m_fileNumber + 1 < m_tones.size())
        play(m_fileNumber + 1, m_channel);
    else if (m_channel == kLeftChannel)
        play(0, kRightChannel);
    else
        judge();
}

void MicrophoneSpeakerRun::judge()
{
    // The run stops before counting, so no reading can be added while the lists are read.
    stop();
    m_fileNumber = 0;
    m_channel = kLeftChannel;
    QMap<QString, int> left, right;
    // Each played tone starts at 0, so channelPassed can count only tones that were played. A tone
    // listed twice is one key.
    for (const int tone : m_tones) {
        left.insert(QString::number(tone), 0);
        right.insert(QString::number(tone), 0);
    }
    for (const float v : m_leftReadings)
        log(QStringLiteral("LeftFrequencyArray: %1").arg(toneOfReading(v)), 2);
    for (const float v : m_rightReadings)
        log(QStringLiteral("RightFrequencyArray: %1").arg(toneOfReading(v)), 2);
    // A reading counts only for the tone that was playing when it was taken.
    const auto counted = [](const QList<float> &readings, const QList<int> &playing) {
        QList<float> kept;
        for (qsizetype i = 0; i < readings.size(); ++i)
            if (creditedTone(readings[i], playing[i]))
                kept.append(readings[i]);
        return kept;
    };
    countReadings(counted(m_leftReadings, m_leftPlaying), left);
    countReadings(counted(m_rightReadings, m_rightPlaying), right);
    const bool leftPassed = channelPassed(left, m_rules.hitsPerTone, m_rules.passToneCount);
    const bool rightPassed = channelPassed(right, m_rules.hitsPerTone, m_rules.passToneCount);
    m_leftReadings.clear();
    m_rightReadings.clear();
    m_leftPlaying.clear();
    m_rightPlaying.clear();
    emit judged(leftPassed, rightPassed);
}
