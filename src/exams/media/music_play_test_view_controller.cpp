/*
 * Runs the factory music playback check on top of ExamScreenFrame. The constructor sets the
 * frame's cycle options, initializeObjects adds the hint and labels the verdict buttons, and
 * startTesting hands control to detectHeadphone. detectHeadphone shows a sheet until
 * OutputDeviceControl reports the built-in speakers, then saves and raises the output volume and
 * plays the test WAV through the player held in m_player. stopTesting and the destructor both stop
 * that player and restore the saved output state, so either way of leaving puts mute and volume
 * back.
 */
#include "exams/media/music_play_test_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "platform/audio.h"
#include "service/quenvo_log_sender.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}
} // namespace

MusicPlayTestViewController::MusicPlayTestViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::musicPlay()->key(), ExamItem::musicPlay()->name(), parent)
{
    // Swipe navigation is off and the verdict buttons stay disabled while idle. Pass moves on by
    // tab only while running and passed; Fail moves on while running.
    CycleOptions &cycle = cycleOptions();
    cycle.swipe = Swipe::none;
    cycle.idleVerdictButtons = IdleVerdictButtons::disabled;
    cycle.done = {MoveWhen::runningAndPassed, MoveBy::tabMove};
    cycle.fail = {MoveWhen::running, MoveBy::tabMove};
    cycle.appearLog = QStringLiteral("Music Play View Did Appear");
    cycle.doneLog = QStringLiteral("Music Play Done");
    cycle.failLog = QStringLiteral("Play Music Failed");
}

MusicPlayTestViewController::~MusicPlayTestViewController()
{
    // m_player stays null until a file has played, so this check covers a page closed before any
    // test.
    if (m_player)
        m_player->stop();
    m_output.restore();
}

void MusicPlayTestViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_hint = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MUSIC_PLAY_HINT")), this);
    m_hint->setObjectName(QStringLiteral("HintLabel"));
    m_hint->setWordWrap(true);
    contentLayout()->addWidget(m_hint);
    contentLayout()->addStretch(1);
    passButton()->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MUSIC_PLAY_PASS")));
    failButton()->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MUSIC_PLAY_FAIL")));
}

QString MusicPlayTestViewController::urlStr() const
{
    const AppDelegate *delegate = AppDelegate::shared();
    // Without an app delegate the folder is empty and the path becomes "/music_play_test.wav".
    return QStringLiteral("%1/music_play_test.wav").arg(delegate ? delegate->testTonesParentDirectory() : QString());
}

bool MusicPlayTestViewController::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

void MusicPlayTestViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    detectHeadphone();
}

void MusicPlayTestViewController::stopTesting()
{
    if (m_player)
        m_player->stop();
    m_output.restore();
    ExamScreenFrame::stopTesting();
}

void MusicPlayTestViewController::detectHeadphone()
{
    if (OutputDeviceControl::isBuiltInSpeaker(OutputDeviceControl::readOutput())) {
        log(QStringLiteral("Recognized as internal speakers"), 1);
        SetVolume();
        playAudioWithURL(urlStr());
        return;
    }
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MUSIC_PLAY_REMOVE_HEADPHONE")), {},
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SKIP"))});
    // Response 1000 runs the check again from inside the sheet's callback, so the sheet keeps
    // coming back until the speakers are recognized. Response 1001 hands over, and any other
    // response does nothing.
    presentSheet(sheet, [this](int response) {
        if (response == 1000)
            detectHeadphone();
        else if (response == 1001)
            // No verdict; the countdown and the test end when the page is left.
            handOver({MoveWhen::always, MoveBy::tabMove});
    });
}

bool MusicPlayTestViewController::SetVolume()
{
    // save runs before the volume change so that restore gets the device's own mute and volumes.
    // Because save keeps its first snapshot until restore, a repeated call does not record 0.8 as
    // the original.
    m_output.save();
    return m_output.setVolumeMasterFirst(kVolume);
}

void MusicPlayTestViewController::playAudioWithURL(const QString &path)
{
    QFile file(path);
    QString error;
    // The whole WAV is read into memory. Assigning m_player destroys any earlier player, and a
    // file that will not open leaves m_player null.
    m_player = file.open(QIODevice::ReadOnly) ? platform::makeAudioPlayer(file.readAll(), &error) : nullptr;
    if (!m_player) {
        // Silence: the operator or the countdown decides.
        log(QStringLiteral("Music file not played: %1").arg(error.isEmpty() ? file.errorString() : error), 3);
        return;
    }
    m_player->prepareToPlay();
    m_player->setFinishHandler([](bool) {}); // the end of the music decides nothing
    m_player->play();
}

void MusicPlayTestViewController::timeOut()
{
    // An item that is not available keeps its mark; otherwise a running test fails.
    if (examResult() != ExamItem::resultNotAvailable && isTesting())
        FailButtonPressed();
}
