/*
 * Runs the microphone-and-speaker page: it builds a MicrophoneSpeakerRun and a ToneRunPanel around
 * the shared listener, and turns the run's verdict into side-list marks for whichever of the three
 * items have rows. Start goes through these steps in order: base start, a tone check, a
 * computer-input check, an output check (with a sheet to retry or skip) and a volume set (with a
 * sheet on failure), and then the run starts. The judged signal records the marks, uploads the
 * run's log once every present item is decided, and hands over to the next page. SetVolume saves
 * the output state, and stopTesting and the destructor put it back.
 */
#include "exams/media/microphone_and_speaker_view_controller.h"

#include "app/app_delegate.h"
#include "app/computer_device_notice.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/exam_log_upload.h"
#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"
#include "exams/media/tone_run_panel.h"
#include "platform/audio.h"
#include "service/quenvo_log_sender.h"

#include <QDir>
#include <QFile>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

using namespace MicrophoneSpeakerRules;

namespace {

void log(const QString &text, uint level = 1)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

struct ItemInfo
{
    const ExamItem *item;
    const char *done;
    const char *failed;
};
// Any item other than the two speakers maps to the microphone entry; the three entries are built
// once, on first call.
const ItemInfo &info(Item item)
{
    static const ItemInfo left{ExamItem::leftSpeaker(), "Left Speaker Done", "Left Speaker Failed"};
    static const ItemInfo right{ExamItem::rightSpeaker(), "Right Speaker Done", "Right Speaker Failed"};
    static const ItemInfo microphone{ExamItem::microphone(), "Microphone Done", "Microphone Failed"};
    return item == Item::LeftSpeaker ? left : item == Item::RightSpeaker ? right : microphone;
}

QStringList itemKeys()
{
    return {ExamItem::microphone()->key(), ExamItem::leftSpeaker()->key(), ExamItem::rightSpeaker()->key()};
}

// Returns -1 when there is no delegate or the key has no side-list row, and callers treat -1 as an
// absent item.
int rowOf(const QString &key)
{
    const AppDelegate *d = AppDelegate::shared();
    return d ? int(d->allKeys().indexOf(key)) : -1;
}

// Returns -1 both for an undecided row and for a row outside checkKeys (a -1 row included), so an
// absent item reads as undecided.
int markOf(int row)
{
    const AppDelegate *d = AppDelegate::shared();
    const QList<int> marks = d ? d->checkKeys() : QList<int>();
    return row >= 0 && row < marks.size() ? marks.at(row) : -1;
}

} // namespace

MicrophoneAndSpeakerViewController::MicrophoneAndSpeakerViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::microphoneAndSpeakerKey(), ExamItem::microphoneAndSpeakerName(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.selectsOwnRow = SelectOwnRow::never;
    cycle.swipe = Swipe::none;
    cycle.done = {MoveWhen::running, MoveBy::tabMove};
    cycle.fail = {MoveWhen::running, MoveBy::tabMove};
    cycle.notAvailable = {MoveWhen::running, MoveBy::tabMove};
    cycle.canceled = {MoveWhen::running, MoveBy::tabMove};
}

MicrophoneAndSpeakerViewController::~MicrophoneAndSpeakerViewController()
{
    // The run and the output are put back here too, so a page destroyed mid-run leaves no tone
    // playing and no changed volume.
    if (m_run)
        m_run->stop();
    m_output.restore();
}

void MicrophoneAndSpeakerViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    // In this file marks are written only by record, from the run's verdict.
    setUsesVerdictButtons(false);

    // The voice recorder is prepared (its file made) and never started.
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(caches);
    const QString path = caches + QStringLiteral("/.recorder_voice.caf");
    // Any earlier file at the path is deleted before the recorder is made on it.
    QFile::remove(path);
    platform::AudioRecorderSettings settings;
    settings.sampleRate = 16000.0;
    m_recorder = platform::makeAudioRecorder(path, settings);
    m_recorder->prepareToRecord();

    m_listener = QKListener::sharedListener();
    const AppDelegate *d = AppDelegate::shared();
    // With no delegate the tone list is empty, and startTesting then marks the items not
    // available.
    m_run = new MicrophoneSpeakerRun(m_listener, d ? d->TestTonesKey() : QList<int>(),
                                     d ? d->testTonesParentDirectory() : QString(), this);
    connect(m_run, &MicrophoneSpeakerRun::judged, this, &MicrophoneAndSpeakerViewController::judged);
    connect(m_run, &MicrophoneSpeakerRun::computerInputFailed, this,
            &MicrophoneAndSpeakerViewController::computerInputFailed);
    m_computerInputNotice = makeComputerDeviceNoticeLabel(this);
    contentLayout()->addWidget(m_computerInputNotice);
    // The meter: peak level x 25 lights that many bars.
    m_panel = new ToneRunPanel(m_run, m_listener, 50.0f * 0.5f, this);
    contentLayout()->addWidget(m_panel);
}

QLabel *MicrophoneAndSpeakerViewController::freqLabel(int index) const { return m_panel->freqLabel(index); }

void MicrophoneAndSpeakerViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    m_run->clearLogDictionary();
    startButton()->setEnabled(true);
    log(QStringLiteral("Microphone And Speaker View Will Appear"));
}

// Rows come in the order microphone, left speaker, right speaker, and items without a row are left
// out.
QList<int> MicrophoneAndSpeakerViewController::presentRows() const
{
    QList<int> rows;
    for (const QString &key : itemKeys())
        if (const int row = rowOf(key); row >= 0)
            rows.append(row);
    return rows;
}

bool MicrophoneAndSpeakerViewController::allPresentDecided() const
{
    const QList<int> rows = presentRows();
    // An empty row list gives false, so a page with none of the three items never uploads or hands
    // over from here.
    return !rows.isEmpty() && std::none_of(rows.begin(), rows.end(), [](int row) { return markOf(row) == -1; });
}

// Any failed mark (0) wins; otherwise one shared mark shows as its status. For example, marks
// {1,1,1} show the status of mark 1, while {1,-1,1} fall back to statusStart.
int MicrophoneAndSpeakerViewController::stoppedStatus() const
{
    const QList<int> rows = presentRows();
    if (rows.isEmpty())
        return statusStart;
    if (std::any_of(rows.begin(), rows.end(), [](int row) { return markOf(row) == 0; }))
        return statusFailed;
    // One mark for all the items shows as that mark (passed, not available, not tested).
    const int first = markOf(rows.first());
    if (std::all_of(rows.begin(), rows.end(), [first](int row) { return markOf(row) == first; }))
        return statusOfMark(first);
    return statusStart;
}

std::optional<int> MicrophoneAndSpeakerViewController::nextExamRow() const
{
    const AppDelegate *d = AppDelegate::shared();
    return rowAfterVerdict(presentRows(), d ? d->checkKeys() : QList<int>());
}

void MicrophoneAndSpeakerViewController::startTesting()
{
    // The present items are marked not tested by now.
    log(QStringLiteral("Start testing frequency"));
    // The base start runs first, so even the early returns below leave the test started.
    ExamScreenFrame::startTesting();
    m_computerInputNotice->hide();
    if (m_run->tones().isEmpty()) {
        // Nothing to play: the items cannot be examined.
        testNotAvailable();
        return;
    }
    // Without an input to hear the tones nothing is judged, whatever the output: no sheet asks to
    // unplug headphones first.
    if (!m_run->computerInputListens())
        return;
    // Start stays disabled through the output check and the volume sheet; startRun enables it
    // again.
    startButton()->setEnabled(false);
    detectHeadphone();
}

void MicrophoneAndSpeakerViewController::detectHeadphone()
{
    log(QStringLiteral("-[MicrophoneAndSpeakerViewController detectHeadphone] Start !!"));
    const OutputDeviceControl::Output output = OutputDeviceControl::readOutput();
    // A missing data source is logged as 0.
    log(QStringLiteral("dataSourceId :%1 !!").arg(output.dataSource.value_or(0)));
    if (OutputDeviceControl::isBuiltInSpeaker(output)) {
        log(QStringLiteral("FrequencyButtonPressed :Start !!"));
        FrequencyButtonPressed();
        return;
    }
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MUSIC_PLAY_REMOVE_HEADPHONE")), {},
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SKIP"))});
    presentSheet(sheet, [this](int response) {
        // Response 1000 checks the output again, which can present the sheet again. Response 1001
        // abandons the test, and any other response does nothing.
        if (response == 1000) {
            detectHeadphone();
        } else if (response == 1001) {
            // Given up without a verdict; the side list moves past the three rows.
            stopTesting();
            setStartButtonStatus(statusStart);
            startButton()->setEnabled(true);
            const AppDelegate *d = AppDelegate::shared();
            QList<int> rows;
            // Absent items go in as -1, which rowAfterSkip counts as 999, so the skip moves on
            // from the smallest present row.
            for (const QString &key : itemKeys())
                rows.append(rowOf(key));
            if (const auto row = rowAfterSkip(rows, itemKeys(), d ? d->allKeys() : QStringList(),
                                              d ? d->checkKeys() : QList<int>()))
                moveToTabOfRow(*row);
        }
    });
}

bool MicrophoneAndSpeakerViewController::SetVolume()
{
    // The state is saved before every volume change, so the restore in stopTesting returns what
    // the device had before this start.
    m_output.save();
    return m_output.setVolume(kVolume, kVolume);
}

void MicrophoneAndSpeakerViewController::FrequencyButtonPressed()
{
    if (m_recorder)
        m_recorder->stop();
    // When the listener is already listening the press stops the run instead of starting a second
    // one.
    if (m_listener->isListening()) {
        m_run->stop();
        return;
    }
    log(QStringLiteral("listener isListening :NO !!"));
    if (SetVolume()) {
        log(QStringLiteral("setVolumeResult :YES !!"));
        startRun();
        return;
    }
    log(QStringLiteral("show ALERT_Set_Volume_Failed"));
    QMessageBox *sheet =
        makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_MESSAGE_SET_VOLUME_FAILED")), {},
                  {CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_START_TEST"))});
    presentSheet(sheet, [this](int response) {
        // When the screen ended the sheet, the run is not started.
        if (response == sheetEndedByScreen)
            return; // the test stopped meanwhile
        restartCountDownTime();
        startRun(); // at whatever volume the device has
    });
}

void MicrophoneAndSpeakerViewController::startRun()
{
    // Start is enabled again so the operator can stop the run while it plays.
    startButton()->setEnabled(true); // the operator can stop the run
    m_run->start();
}

void MicrophoneAndSpeakerViewController::judged(bool leftPassed, bool rightPassed)
{
    // Stopping first ends the count and restores the output before any mark is written.
    stopTesting(); // the count stops; the output is put back
    // Each item's presence is its row being found, and an absent item carries mark -1.
    const ItemState mic{rowOf(ExamItem::microphone()->key()) >= 0, markOf(rowOf(ExamItem::microphone()->key()))};
    const ItemState left{rowOf(ExamItem::leftSpeaker()->key()) >= 0, markOf(rowOf(ExamItem::leftSpeaker()->key()))};
    const ItemState right{rowOf(ExamItem::rightSpeaker()->key()) >= 0, markOf(rowOf(ExamItem::rightSpeaker()->key()))};
    // Passes are recorded before fails, in the order itemRecordings returns.
    for (const Recording &r : itemRecordings(mic, left, right, leftPassed, rightPassed))
        record(info(r.item).item->key(), r.passed);
    // When some present item is still undecided the page neither uploads nor hands over.
    if (allPresentDecided()) {
        sendTestData();
        handOver(cycleOptions().done);
    }
}

void MicrophoneAndSpeakerViewController::computerInputFailed(const QString &deviceName)
{
    // Nothing of the Mac is judged by an ear this computer lacks: the items are not available.
    log(deviceName.isEmpty() ? QStringLiteral("This computer has no sound input")
                             : QStringLiteral("This computer's sound input cannot be opened: %1").arg(deviceName),
        3);
    // The notice explains the unavailable items until the next start hides it.
    m_computerInputNotice->setText(ComputerDeviceNotice::soundInput(deviceName));
    m_computerInputNotice->show();
    testNotAvailable();
}

void MicrophoneAndSpeakerViewController::record(const QString &key, bool passed)
{
    // Any key other than the two speaker keys is taken as the microphone, which picks only the log
    // text.
    const Item item = key == ExamItem::leftSpeaker()->key()    ? Item::LeftSpeaker
                      : key == ExamItem::rightSpeaker()->key() ? Item::RightSpeaker
                                                               : Item::Microphone;
    if (passed)
        setStartButtonStatus(statusComplete);
    recordMarkFor(key, passed ? int(ExamItem::resultPassed) : int(ExamItem::resultFailed));
    log(QString::fromLatin1(passed ? info(item).done : info(item).failed));
}

void MicrophoneAndSpeakerViewController::sendTestData()
{
    const QVariantMap logDictionary = m_run->logDictionary();
    // When the upload is refused, the dictionary is not written to the local log either.
    if (!ExamLogUpload::send(QStringLiteral("Microphone and Speaker"), std::nullopt, QStringLiteral("Microphone_Log"),
                             QString(QLatin1String("")), logDictionary, this))
        return;
    for (auto it = logDictionary.begin(); it != logDictionary.end(); ++it)
        log(QStringLiteral("Speaker and microphone dict: %1 --- %2").arg(it.key(), it.value().toString()), 2);
}

void MicrophoneAndSpeakerViewController::stopTesting()
{
    if (m_run)
        m_run->stop();
    // The run and the start button are null-checked for calls made before initializeObjects has
    // created them, and the output is restored even when no volume was set.
    m_output.restore();
    ExamScreenFrame::stopTesting();
    if (startButton())
        startButton()->setEnabled(true);
}

void MicrophoneAndSpeakerViewController::testFinished()
{
    // The time-out (or no tones): the tones have stopped, the items of the run are recorded, and
    // the log goes up with what was measured.
    if (allPresentDecided())
        sendTestData();
    ExamScreenFrame::testFinished();
}

void MicrophoneAndSpeakerViewController::autoRunStopped()
{
    // Only a test in progress is stopped, so an idle page ignores the auto run stopping.
    if (isTesting())
        stopTesting();
}

void MicrophoneAndSpeakerViewController::viewWillDisappear()
{
    // Leaving stops the run, the tones and the listener and puts the output back (the cycle's
    // stop); the recorder was never started.
    if (m_recorder)
        m_recorder->stop();
    ExamScreenFrame::viewWillDisappear();
}
