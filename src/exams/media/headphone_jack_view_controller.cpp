/*
 * Runs the headphone jack exam on top of the shared headphone frame. Start clears the status line
 * and checks the output at once, and the frame's 300 ms poll repeats the check. Finding headphones
 * shows the detected status, stops the poll and passes the exam. Finding none shows the undetected
 * status and leaves the asking to the frame's sheet, whose Skip also logs the 1001 answer.
 */
#include "exams/media/headphone_jack_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

} // namespace

HeadphoneJackViewController::HeadphoneJackViewController(QWidget *parent)
    : HeadphoneScreenFrame(ExamItem::headphoneJack()->key(), ExamItem::headphoneJack()->name(), kDetectIntervalMs,
                           QStringLiteral("LOCALIZE_EXAM_HEADPHONE_JACK_INSERT"), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Headphone Jack View Did Appear");
    cycle.doneLog = QStringLiteral("Headphone Jack Done");
    cycle.failLog = QStringLiteral("Headphone Jack Failed");
}

void HeadphoneJackViewController::initializeObjects()
{
    HeadphoneScreenFrame::initializeObjects();
    m_jackStatus = new QLabel(this);
    m_jackStatus->setObjectName(QStringLiteral("JackStatus"));
    m_jackStatus->setAlignment(Qt::AlignCenter);
    contentLayout()->addWidget(m_jackStatus);
}

void HeadphoneJackViewController::resetObjects()
{
    HeadphoneScreenFrame::resetObjects();
    // Empty, with the status line's name in grey in its place.
    m_jackStatus->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_HEADPHONE_JACK_STATUS")));
    m_jackStatus->setStyleSheet(QStringLiteral("color: gray;"));
}

void HeadphoneJackViewController::showStatus(const QString &key)
{
    m_jackStatus->setStyleSheet(QString());
    // An empty key blanks the line instead of being looked up, and the grey of the reset state is
    // dropped first.
    m_jackStatus->setText(key.isEmpty() ? QString() : CustomUtil::langStr(key));
}

void HeadphoneJackViewController::startTesting()
{
    // Cleared before the check so that a status left by an earlier run does not linger.
    showStatus(QString());
    HeadphoneScreenFrame::startTesting();
    detectHeadphone();
}

void HeadphoneJackViewController::detectHeadphone()
{
    if (headphonesPlugged()) {
        log(QStringLiteral("dataSourceId == hdpn"), 0);
        // The plug is logged even after the test has stopped, but only a running test may pass.
        if (!isTesting())
            return;
        showStatus(QStringLiteral("LOCALIZE_EXAM_HEADPHONE_JACK_DETECTED"));
        // Stopped before the pass so that no further poll fires during or after the verdict.
        detectTimer()->stop();
        DoneButtonPressed();
        return;
    }
    log(QStringLiteral("dataSourceId != hdpn"), 0);
    showStatus(QStringLiteral("LOCALIZE_EXAM_HEADPHONE_JACK_UNDETECTED"));
    askForHeadphones([] { log(QStringLiteral("ALERT_Insert_Headphone_Jack returnCode == 1001"), 0); });
}
