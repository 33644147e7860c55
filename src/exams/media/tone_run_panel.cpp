/*
 * Builds the tone run panel from signals of a MicrophoneSpeakerRun: each started tone marks its
 * label as testing, each ended tone writes its level, and the run's running state starts or stops
 * a 50 ms timer. While the timer runs, each tick reads the listener's peak power, scales it by
 * m_levelScale and lights that many level bars; when the run stops the bars go white again. Labels
 * are kept in m_freqLabels by tone index, the left channel's first, then the right's.
 */
#include "exams/media/tone_run_panel.h"

#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using MicrophoneSpeakerRules::kMaxTones;

ToneRunPanel::ToneRunPanel(MicrophoneSpeakerRun *run, QKListener *listener, float levelScale, QWidget *parent)
    : QWidget(parent), m_listener(listener), m_levelScale(levelScale), m_meter(new SeamTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    auto *leftTitle = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_LEFT_CHANNEL")), this);
    auto *rightTitle = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_RIGHT_CHANNEL")), this);
    leftTitle->setObjectName(QStringLiteral("channelLeftLabel"));
    rightTitle->setObjectName(QStringLiteral("channelRightLabel"));
    grid->addWidget(leftTitle, 0, 0, 1, 2);
    grid->addWidget(rightTitle, 0, 2, 1, 2);
    // The tone labels show the loudest level heard (a share of the microphone's full scale): its
    // caption heads each channel's column of values.
    for (int column : {1, 3}) {
        auto *levelTitle = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_TONE_PEAK_LEVEL")), this);
        levelTitle->setObjectName(column == 1 ? QStringLiteral("levelTitleLabelLeft") : QStringLiteral("levelTitleLabelRight"));
        grid->addWidget(levelTitle, 1, column);
    }
    const QString caption = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_TEST_FREQUENCY"));
    // Tone n goes left for n up to kMaxTones, right after; for example n = kMaxTones + 1 lands in
    // column 2, row 2, titled with number 1, so both columns number from 1.
    for (int n = 1; n <= 2 * kMaxTones; ++n) {
        const int column = n <= kMaxTones ? 0 : 2;
        // Rows 0 and 1 hold the channel and level captions, so tones start at row 2.
        const int row = (n - 1) % kMaxTones + 2;
        auto *title = new QLabel(QStringLiteral("%1 %2:").arg(caption).arg((n - 1) % kMaxTones + 1), this);
        title->setObjectName(QStringLiteral("freqTitleLabel%1").arg(n));
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("freqLabel%1").arg(n));
        grid->addWidget(title, row, column);
        grid->addWidget(value, row, column + 1);
        m_freqLabels.append(value);
    }
    layout->addLayout(grid);

    auto *bars = new QHBoxLayout;
    bars->setSpacing(2);
    for (int i = 0; i < kLevelBars; ++i) {
        auto *bar = new QLabel(this);
        bar->setFixedSize(12, 24);
        bars->addWidget(bar);
        m_levelBars.append(bar);
    }
    bars->addStretch();
    layout->addLayout(bars);
    // Bars start white, as they are whenever the meter is off.
    whitenLevelBars();

    connect(run, &MicrophoneSpeakerRun::toneStarted, this, [this](int label) {
        // The label index comes straight from the run's signal and indexes m_freqLabels without a
        // range check.
        m_freqLabels.at(label)->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MICROPHONE_TESTING")));
    });
    connect(run, &MicrophoneSpeakerRun::toneEnded, this, [this](int label, std::optional<float> level) {
        // A tone that ended with no level shows "0.00".
        m_freqLabels.at(label)->setText(QString::asprintf("%.2f", double(level.value_or(0.0f))));
    });
    m_meter->setInterval(50);
    connect(m_meter, &SeamTimer::timeout, this, &ToneRunPanel::setVoiceImage);
    connect(run, &MicrophoneSpeakerRun::runningChanged, this, [this](bool running) {
        if (running) {
            m_meter->start();
        } else {
            m_meter->stop();
            // Stopping the meter also clears the bars, so a finished run does not leave its last
            // reading lit.
            whitenLevelBars();
        }
    });
}

bool ToneRunPanel::meterRunning() const { return m_meter->isActive(); }

void ToneRunPanel::setVoiceImage()
{
    // With no listener, or one not listening, the bars keep whatever they last showed.
    if (!m_listener || !m_listener->isListening())
        return;
    // For example a scaled value of 3.5 lights bars 0 to 3, four in all; a value of 0 or below
    // lights none.
    const float v = m_listener->peakPower() * m_levelScale;
    for (int i = 0; i < m_levelBars.size(); ++i)
        m_levelBars.at(i)->setStyleSheet(v > float(i) ? QStringLiteral("background: #007aff;")
                                                      : QStringLiteral("background: white;"));
}

void ToneRunPanel::whitenLevelBars()
{
    for (QLabel *bar : m_levelBars)
        bar->setStyleSheet(QStringLiteral("background: white;"));
}
