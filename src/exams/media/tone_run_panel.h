#pragma once
// What the speaker and headphone tests show of a tone run: the left and right channel's captions,
// one label per tone (left 1-6, right 7-12) that reads "testing" while its tone plays and then the
// tone's loudest level, and a row of level bars lit from the listener's peak level 20 times a
// second while the run goes on (white otherwise).
#include <QList>
#include <QWidget>

class MicrophoneSpeakerRun;
class QKListener;
class QLabel;
class SeamTimer;

class ToneRunPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLevelBars = 25;

    // A bar i lights while peak level x `levelScale` > i.
    ToneRunPanel(MicrophoneSpeakerRun *run, QKListener *listener, float levelScale, QWidget *parent = nullptr);

    QLabel *freqLabel(int index) const { return m_freqLabels.value(index); }
    QList<QLabel *> levelBars() const { return m_levelBars; }
    bool meterRunning() const;

private:
    void setVoiceImage();
    void whitenLevelBars();

    QKListener *m_listener;
    float m_levelScale;
    SeamTimer *m_meter;
    QList<QLabel *> m_freqLabels;
    QList<QLabel *> m_levelBars;
};
