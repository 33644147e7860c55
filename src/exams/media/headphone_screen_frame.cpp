/*
 * Holds the output check shared by the headphone screens. initializeObjects makes a poll timer
 * wired to the subclass's detectHeadphone, and askForHeadphones shows a sheet until OK is given.
 * OK silences the sheet for the rest of the test, sets the countdown and starts the poll. Skip
 * stops the test and hands over to the next tab. Appearing or starting again lets the sheet ask
 * again.
 */
#include "exams/media/headphone_screen_frame.h"

#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "exams/media/output_device_control.h"

HeadphoneScreenFrame::HeadphoneScreenFrame(const QString &examKey, const QString &title, int pollIntervalMs,
                                           const QString &sheetMessageKey, QWidget *parent)
    : ExamScreenFrame(examKey, title, parent), m_pollIntervalMs(pollIntervalMs), m_sheetMessageKey(sheetMessageKey)
{
    cycleOptions().stopEndsSheet = true;
}

void HeadphoneScreenFrame::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    setUsesVerdictButtons(false);
    m_detectTimer = new SeamTimer(this);
    m_detectTimer->setInterval(m_pollIntervalMs);
    // The timer is created stopped, and only the sheet's OK starts it.
    connect(m_detectTimer, &SeamTimer::timeout, this, &HeadphoneScreenFrame::detectHeadphone);
}

void HeadphoneScreenFrame::viewDidAppear()
{
    // This is re-armed so that each showing of the page may ask once again.
    m_showAlert = true;
    ExamScreenFrame::viewDidAppear();
}

void HeadphoneScreenFrame::startTesting()
{
    m_showAlert = true;
    ExamScreenFrame::startTesting();
}

void HeadphoneScreenFrame::stopTesting()
{
    // The null check covers a stop that comes before initializeObjects has made the timer.
    if (m_detectTimer)
        m_detectTimer->stop();
    ExamScreenFrame::stopTesting();
}

bool HeadphoneScreenFrame::headphonesPlugged()
{
    return OutputDeviceControl::readOutput().dataSource == platform::kDataSourceHeadphones;
}

void HeadphoneScreenFrame::askForHeadphones(const std::function<void()> &skipped)
{
    if (!m_showAlert)
        return; // the poll looks again silently
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(m_sheetMessageKey), {},
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SKIP"))});
    presentSheet(sheet, [this, skipped](int response) {
        // 1000 is OK's answer and 1001 is Skip's; any other answer changes nothing.
        if (response == 1000) {
            // Cleared so that later polls which still find nothing stay silent rather than raising
            // the sheet again.
            m_showAlert = false;
            setCurrentCountDownTime(kSheetCountDown);
            m_detectTimer->start();
        } else if (response == 1001) {
            if (skipped)
                skipped();
            // Given up without a verdict: the next exam's page, this row still not tested.
            stopTesting();
            handOver({MoveWhen::always, MoveBy::tabMove});
        }
    });
}
