/*
 * Gives each derived screen two one-second timers while it is shown: one calls updateInfo and the
 * other checkPassCondition. Both start after the log dictionary is cleared and stop before the
 * base frame's disappear handling. The CPU load is ended when the page is left and on every stop.
 * A passed or failed finish posts m_testLogDict through ExamLogUpload. Device facts are read by
 * property name from the app delegate's device-information object.
 */
#include "exams/power/thermal_screen_frame.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/exam_log_upload.h"
#include "exams/power/cpu_load.h"

ThermalScreenFrame::ThermalScreenFrame(const QString &examKey, const QString &title, const QString &logName,
                                       const QString &entryName, QWidget *parent)
    : ExamScreenFrame(examKey, title, parent), m_logName(logName), m_entryName(entryName)
{
    // The rules for done, fail and not available are identical, so every verdict kind moves to the
    // next queued screen under the same condition.
    CycleOptions &cycle = cycleOptions();
    cycle.done = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.fail = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.notAvailable = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
}

void ThermalScreenFrame::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    setUsesVerdictButtons(false);
    // Both timers are parented to the frame, so Qt deletes them with it; initializeObjects must
    // run before viewWillAppear dereferences them.
    m_timer = new SeamTimer(this);
    connect(m_timer, &SeamTimer::timeout, this, &ThermalScreenFrame::updateInfo);
    m_checkTimer = new SeamTimer(this);
    connect(m_checkTimer, &SeamTimer::timeout, this, &ThermalScreenFrame::checkPassCondition);
}

void ThermalScreenFrame::viewWillAppear()
{
    // Cleared before the base appear handling, so readings from an earlier visit never reach this
    // visit's log.
    m_testLogDict.clear();
    ExamScreenFrame::viewWillAppear();
    m_timer->start(1000); // the refresh first, so a reading precedes the first check
    m_checkTimer->start(1000);
}

void ThermalScreenFrame::viewWillDisappear()
{
    m_timer->stop();
    m_checkTimer->stop();
    ExamScreenFrame::viewWillDisappear();
    // Ended after the base handling; stopTesting also ends it, so a stop followed by leaving kills
    // twice.
    CpuLoad::shared().killAll();
}

void ThermalScreenFrame::stopTesting()
{
    ExamScreenFrame::stopTesting();
    CpuLoad::shared().killAll();
}

void ThermalScreenFrame::testFinished()
{
    // A pass or a fail sends what was measured; not available and a cancel send nothing.
    const int mark = examResult();
    if (mark == ExamItem::resultPassed || mark == ExamItem::resultFailed)
        postTestLog(mark);
    ExamScreenFrame::testFinished();
}

void ThermalScreenFrame::postTestLog(int result)
{
    // The same value fills both result positions of the upload.
    ExamLogUpload::send(m_logName, result, m_entryName, result, m_testLogDict, this);
}

void ThermalScreenFrame::warnHighStart(const QString &messageKey, std::function<void()> closed)
{
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(messageKey),
                                   CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_INFO_HIGH_TEMPERATURE")), {});
    presentSheet(sheet, [this, closed = std::move(closed)](int) {
        if (closed)
            closed();
        if (!isShown()) // the page was left: the operator has already gone elsewhere
            return;
        handOver({MoveWhen::always, MoveBy::tabMove});
    });
}

QString ThermalScreenFrame::deviceFact(const char *name)
{
    AppDelegate *delegate = AppDelegate::shared();
    // A missing delegate or device-information object yields an empty string, and so does a
    // missing property (an invalid QVariant converts to an empty QString).
    QObject *info = delegate ? delegate->deviceInfo() : nullptr;
    return info ? info->property(name).toString() : QString();
}

ChipFamily ThermalScreenFrame::chipFamily()
{
    return chipFamilyOf(deviceFact("sysProcessorName"), deviceFact("sysModelID"));
}
