#include "exams/media/microphone_and_speaker_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "exams/exam_log_upload.h"
#include "exams/media/microphone_speaker_rules.h"
#include "exams/media/microphone_speaker_run.h"
#include "exams/media/qk_listener.h"
#include "platform/audio.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/quenvo_server_util.h"
#include "shell/auto_run_control.h"
#include "shell/tab_view_controller.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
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

int rowOf(const QString &key)
{
    const AppDelegate *d = AppDelegate::shared();
    return d ? int(d->allKeys().indexOf(key)) : -1;
}

int markOf(int row)
{
    const AppDelegate *d = AppDelegate::shared();
    const QList<int> marks = d ? d->checkKeys() : QList<int>();
    return row >= 0 && row < marks.size() ? marks.at(row) : -1;
}

void showTab(int row)
{
    if (AppDelegate *d = AppDelegate::shared())
        d->setTabNumber(TabViewController::getTabNumWithTableRowNew(row));
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
}

} // namespace

MicrophoneAndSpeakerViewController::MicrophoneAndSpeakerViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::microphoneAndSpeakerKey(), ExamItem::microphoneAndSpeakerName(), parent)
{
}

MicrophoneAndSpeakerViewController::~MicrophoneAndSpeakerViewController()
{
    if (m_run)
        m_run->stop();
    m_output.restore();
}

void MicrophoneAndSpeakerViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    setUsesVerdictButtons(false);

    auto *grid = new QGridLayout;
    auto *leftTitle = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_LEFT_CHANNEL")), this);
    auto *rightTitle = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_RIGHT_CHANNEL")), this);
    leftTitle->setObjectName(QStringLiteral("channelLeftLabel"));
    rightTitle->setObjectName(QStringLiteral("channelRightLabel"));
    grid->addWidget(leftTitle, 0, 0, 1, 2);
    grid->addWidget(rightTitle, 0, 2, 1, 2);
    const QString caption = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_TEST_FREQUENCY"));
    for (int n = 1; n <= 2 * kMaxTones; ++n) {
        const int column = n <= kMaxTones ? 0 : 2;
        const int row = (n - 1) % kMaxTones + 1;
        auto *title = new QLabel(QStringLiteral("%1 %2:").arg(caption).arg((n - 1) % kMaxTones + 1), this);
        title->setObjectName(QStringLiteral("freqTitleLabel%1").arg(n));
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("freqLabel%1").arg(n));
        grid->addWidget(title, row, column);
        grid->addWidget(value, row, column + 1);
        m_freqLabels.append(value);
    }
    contentLayout()->addLayout(grid);

    auto *bars = new QHBoxLayout;
    bars->setSpacing(2);
    for (int i = 0; i < kLevelBars; ++i) {
        auto *bar = new QLabel(this);
        bar->setFixedSize(12, 24);
        bars->addWidget(bar);
        m_levelBars.append(bar);
    }
    bars->addStretch();
    contentLayout()->addLayout(bars);
    whitenLevelBars();

    // The voice recorder is prepared (its file made) and never started.
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(caches);
    const QString path = caches + QStringLiteral("/.recorder_voice.caf");
    QFile::remove(path);
    platform::AudioRecorderSettings settings;
    settings.sampleRate = 16000.0;
    m_recorder = platform::makeAudioRecorder(path, settings);
    m_recorder->prepareToRecord();

    m_listener = QKListener::sharedListener();
    const AppDelegate *d = AppDelegate::shared();
    m_run = new MicrophoneSpeakerRun(m_listener, d ? d->TestTonesKey() : QList<int>(),
                                     d ? d->testTonesParentDirectory() : QString(), this);
    connect(m_run, &MicrophoneSpeakerRun::toneStarted, this, [this](int label) {
        m_freqLabels.at(label)->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_MICROPHONE_TESTING")));
    });
    connect(m_run, &MicrophoneSpeakerRun::toneEnded, this, [this](int label, std::optional<float> level) {
        m_freqLabels.at(label)->setText(QString::asprintf("%.2f", double(level.value_or(0.0f))));
    });
    connect(m_run, &MicrophoneSpeakerRun::judged, this, &MicrophoneAndSpeakerViewController::judged);

    m_metesTimer = new SeamTimer(this);
    connect(m_metesTimer, &SeamTimer::timeout, this, &MicrophoneAndSpeakerViewController::setVoiceImage);
    m_metesTimer->start(50);
}

void MicrophoneAndSpeakerViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    m_run->clearLogDictionary();
    startButton()->setEnabled(true);
    log(QStringLiteral("Microphone And Speaker View Will Appear"));
}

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
    return !rows.isEmpty() && std::none_of(rows.begin(), rows.end(), [](int row) { return markOf(row) == -1; });
}

void MicrophoneAndSpeakerViewController::startButtonPressed()
{
    if (isTesting()) {
        stopTesting();
        return;
    }
    log(QStringLiteral("Start testing frequency"));
    ExamScreenFrame::startButtonPressed(); // marks the present items not tested, starts the count
    if (m_run->tones().isEmpty()) {
        // Nothing to play: the items cannot be examined.
        testNotAvailable();
        return;
    }
    startButton()->setEnabled(false);
    detectHeadphone();
}

void MicrophoneAndSpeakerViewController::detectHeadphone()
{
    log(QStringLiteral("-[MicrophoneAndSpeakerViewController detectHeadphone] Start !!"));
    const OutputDeviceControl::Output output = OutputDeviceControl::readOutput();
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
        if (response == 1000) {
            detectHeadphone();
        } else if (response == 1001) {
            // Given up without a verdict; the side list moves past the three rows.
            stopTesting();
            setStartButtonStatus(statusStart);
            startButton()->setEnabled(true);
            const AppDelegate *d = AppDelegate::shared();
            QList<int> rows;
            for (const QString &key : itemKeys())
                rows.append(rowOf(key));
            if (const auto row = rowAfterSkip(rows, itemKeys(), d ? d->allKeys() : QStringList(),
                                              d ? d->checkKeys() : QList<int>()))
                showTab(*row);
        }
    });
}

bool MicrophoneAndSpeakerViewController::SetVolume()
{
    m_output.save();
    return m_output.setVolume(kVolume, kVolume);
}

void MicrophoneAndSpeakerViewController::FrequencyButtonPressed()
{
    if (m_recorder)
        m_recorder->stop();
    if (m_listener->isListening()) {
        m_run->stop();
        whitenLevelBars();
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
        if (response == sheetEndedByScreen)
            return; // the test stopped meanwhile
        restartCountDownTime();
        startRun(); // at whatever volume the device has
    });
}

void MicrophoneAndSpeakerViewController::startRun()
{
    startButton()->setEnabled(true); // the operator can stop the run
    m_run->start();
}

void MicrophoneAndSpeakerViewController::judged(bool leftPassed, bool rightPassed)
{
    stopTesting(); // the count stops; the output is put back
    const ItemState mic{rowOf(ExamItem::microphone()->key()) >= 0, markOf(rowOf(ExamItem::microphone()->key()))};
    const ItemState left{rowOf(ExamItem::leftSpeaker()->key()) >= 0, markOf(rowOf(ExamItem::leftSpeaker()->key()))};
    const ItemState right{rowOf(ExamItem::rightSpeaker()->key()) >= 0, markOf(rowOf(ExamItem::rightSpeaker()->key()))};
    for (const Recording &r : itemRecordings(mic, left, right, leftPassed, rightPassed))
        record(info(r.item).item->key(), r.passed);
    if (allPresentDecided()) {
        sendTestData();
        moveAfterVerdict();
    }
}

void MicrophoneAndSpeakerViewController::record(const QString &key, bool passed)
{
    const Item item = key == ExamItem::leftSpeaker()->key()    ? Item::LeftSpeaker
                      : key == ExamItem::rightSpeaker()->key() ? Item::RightSpeaker
                                                               : Item::Microphone;
    if (passed)
        setStartButtonStatus(statusComplete);
    recordMarkFor(key, passed ? int(ExamItem::resultPassed) : int(ExamItem::resultFailed));
    log(QString::fromLatin1(passed ? info(item).done : info(item).failed));
}

void MicrophoneAndSpeakerViewController::moveAfterVerdict()
{
    if (!AutoRunControl::AutoRun()->Running())
        return;
    const AppDelegate *d = AppDelegate::shared();
    if (const auto row = rowAfterVerdict(presentRows(), d ? d->checkKeys() : QList<int>()))
        showTab(*row);
}

void MicrophoneAndSpeakerViewController::sendTestData()
{
    const AppDelegate *d = AppDelegate::shared();
    const QString serial = d && d->deviceInfo() ? d->deviceInfo()->property("sysSerialNumber").toString() : QString();
    const QVariantMap logDictionary = m_run->logDictionary();
    const QVariantMap body = ExamLogUpload::body(QStringLiteral("Microphone and Speaker"), std::nullopt,
                                                 QStringLiteral("Microphone_Log"), QString(), logDictionary, serial,
                                                 d ? d->ExamToken() : QString());
    CustomAPI::postToServerWithType(ServerAPITypeExamLogUpload, body, this,
                                    CustomAPI::ReplyHandler([](const QVariant &, const QVariant &) {}), QVariantMap());
    for (auto it = logDictionary.begin(); it != logDictionary.end(); ++it)
        log(QStringLiteral("Speaker and microphone dict: %1 --- %2").arg(it.key(), it.value().toString()), 2);
}

void MicrophoneAndSpeakerViewController::stopTesting()
{
    if (m_run)
        m_run->stop();
    whitenLevelBars();
    m_output.restore();
    ExamScreenFrame::stopTesting();
    if (startButton())
        startButton()->setEnabled(true);
}

void MicrophoneAndSpeakerViewController::testFinished()
{
    // The time-out (or no tones): the tones stop, the items of the run are recorded by the frame,
    // and the log goes up with what was measured.
    stopTesting();
    if (allPresentDecided())
        sendTestData();
    ExamScreenFrame::testFinished();
}

void MicrophoneAndSpeakerViewController::viewWillDisappear()
{
    if (m_recorder)
        m_recorder->stop();
    if (m_run)
        m_run->silence();
    whitenLevelBars();
    m_output.restore();
    ExamScreenFrame::viewWillDisappear();
}

void MicrophoneAndSpeakerViewController::setVoiceImage()
{
    if (!m_listener || !m_listener->isListening())
        return;
    const float v = m_listener->peakPower() * 50.0f * 0.5f;
    for (int i = 0; i < m_levelBars.size(); ++i)
        m_levelBars.at(i)->setStyleSheet(v > float(i) ? QStringLiteral("background: #007aff;")
                                                      : QStringLiteral("background: white;"));
}

void MicrophoneAndSpeakerViewController::whitenLevelBars()
{
    for (QLabel *bar : m_levelBars)
        bar->setStyleSheet(QStringLiteral("background: white;"));
}
