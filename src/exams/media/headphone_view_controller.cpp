#include "exams/media/headphone_view_controller.h"

#include "app/app_delegate.h"
#include "app/computer_device_notice.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"
#include "exams/media/tone_run_panel.h"
#include "platform/audio.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

HeadphoneViewController::HeadphoneViewController(QWidget *parent)
    : HeadphoneScreenFrame(ExamItem::headphone()->key(), ExamItem::headphone()->name(), kDetectIntervalMs,
                           QStringLiteral("LOCALIZE_EXAM_HEADPHONE_WARN_MESSAGE"), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Headphone View Did Appear");
    cycle.doneLog = QStringLiteral("Headphone Done");
    cycle.failLog = QStringLiteral("Headphone Failed");
}

HeadphoneViewController::~HeadphoneViewController()
{
    if (m_run)
        m_run->stop();
    m_output.restore();
}

void HeadphoneViewController::initializeObjects()
{
    HeadphoneScreenFrame::initializeObjects();
    m_hint = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HEADPHONE_HINT")), this);
    m_hint->setObjectName(QStringLiteral("HintLabel"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    contentLayout()->addWidget(m_hint);

    m_listener = QKListener::sharedListener();
    const AppDelegate *d = AppDelegate::shared();
    MicrophoneSpeakerRun::PassRules rules;
    rules.hitsPerTone = kHitsPerTone;
    rules.passToneCount = kPassToneCount;
    m_run = new MicrophoneSpeakerRun(m_listener, d ? d->TestTonesKey() : QList<int>(),
                                     d ? d->testTonesParentDirectory() : QString(), this, rules);
    connect(m_run, &MicrophoneSpeakerRun::judged, this, &HeadphoneViewController::judged);
    // This computer's sound input, standing in for the Mac's microphone, cannot listen: the
    // headphones are not judged, and the hint says why until the next Start.
    connect(m_run, &MicrophoneSpeakerRun::computerInputFailed, this, [this](const QString &deviceName) {
        m_hint->setText(ComputerDeviceNotice::soundInput(deviceName));
        testNotAvailable();
    });
    // Each tone gets the whole count: the limit covers one tone, not the detection and all twelve.
    connect(m_run, &MicrophoneSpeakerRun::toneStarted, this, [this](int) {
        if (isTesting())
            restartCountDownTime();
    });
    m_panel = new ToneRunPanel(m_run, m_listener, 50.0f, this);
    contentLayout()->addWidget(m_panel);
}

void HeadphoneViewController::startTesting()
{
    HeadphoneScreenFrame::startTesting();
    m_hint->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HEADPHONE_HINT")));
    if (m_run->tones().isEmpty()) {
        // Nothing to play: the headphones cannot be examined.
        testNotAvailable();
        return;
    }
    // Without an input to hear them the headphones are never judged, plugged or not: no sheet
    // asks for them and no count runs out on them.
    if (!m_run->computerInputListens())
        return;
    startButton()->setEnabled(false); // the output check enables it again
    detectHeadphone();
}

void HeadphoneViewController::detectHeadphone()
{
    if (!isTesting())
        return;
    if (headphonesPlugged()) {
        startButton()->setEnabled(true);
        detectTimer()->stop();
        FrequencyButtonPressed();
        return;
    }
    if (asksForHeadphones())
        startButton()->setEnabled(true);
    askForHeadphones();
}

bool HeadphoneViewController::SetVolume()
{
    m_output.save();
    return m_output.setMasterVolume(kVolume);
}

void HeadphoneViewController::FrequencyButtonPressed()
{
    if (m_run->isRunning()) {
        m_run->stop();
        return;
    }
    if (SetVolume()) {
        startRun();
        return;
    }
    QMessageBox *sheet =
        makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_MESSAGE_SET_VOLUME_FAILED")), {},
                  {CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_START_TEST"))});
    presentSheet(sheet, [this](int response) {
        if (response == sheetEndedByScreen)
            return; // the test stopped or the page was left meanwhile: no tones
        startButton()->setEnabled(true);
        setCurrentCountDownTime(kSheetCountDown);
        startRun(); // at whatever volume the output has
    });
}

void HeadphoneViewController::startRun()
{
    m_run->start();
}

void HeadphoneViewController::judged(bool leftPassed, bool rightPassed)
{
    if (!isTesting())
        return;
    if (leftPassed && rightPassed)
        DoneButtonPressed();
    else
        FailButtonPressed();
}

void HeadphoneViewController::stopTesting()
{
    if (m_run)
        m_run->stop();
    m_output.restore();
    HeadphoneScreenFrame::stopTesting();
    if (startButton())
        startButton()->setEnabled(true);
}

void HeadphoneViewController::autoRunStopped()
{
    // The tones and the listener stop; the countdown goes on to its time-out.
    if (m_run)
        m_run->stop();
}
