#include "exams/power/thermal_screen_frame.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "exams/power/cpu_load.h"
#include "exams/power/thermal_test_log.h"
#include "shell/tab_view_controller.h"

ThermalScreenFrame::ThermalScreenFrame(const QString &examKey, const QString &title, const QString &logName,
                                       const QString &entryName, QWidget *parent)
    : ExamScreenFrame(examKey, title, parent), m_logName(logName), m_entryName(entryName)
{
}

void ThermalScreenFrame::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    setUsesVerdictButtons(false);
    m_timer = new SeamTimer(this);
    connect(m_timer, &SeamTimer::timeout, this, &ThermalScreenFrame::updateInfo);
    m_checkTimer = new SeamTimer(this);
    connect(m_checkTimer, &SeamTimer::timeout, this, &ThermalScreenFrame::checkPassCondition);
}

void ThermalScreenFrame::viewWillAppear()
{
    m_leaving = false;
    m_logPending = false;
    m_testLogDict.clear();
    ExamScreenFrame::viewWillAppear();
    m_timer->start(1000); // the refresh first, so a reading precedes the first check
    m_checkTimer->start(1000);
}

void ThermalScreenFrame::viewWillDisappear()
{
    m_leaving = true;
    m_timer->stop();
    m_checkTimer->stop();
    ExamScreenFrame::viewWillDisappear();
    CpuLoad::shared().killAll();
}

void ThermalScreenFrame::stopTesting()
{
    ExamScreenFrame::stopTesting();
    CpuLoad::shared().killAll();
}

void ThermalScreenFrame::recordMark(int mark)
{
    ExamScreenFrame::recordMark(mark);
    m_logPending = mark == ExamItem::resultPassed || mark == ExamItem::resultFailed;
    m_lastVerdict = mark;
}

void ThermalScreenFrame::testFinished()
{
    stopTesting();
    if (m_logPending) {
        m_logPending = false;
        postTestLog(m_lastVerdict == ExamItem::resultPassed ? 1 : 0);
    }
    ExamScreenFrame::testFinished();
}

void ThermalScreenFrame::postTestLog(int result)
{
    postThermalTestLog(m_logName, m_entryName, result, m_testLogDict, this);
}

void ThermalScreenFrame::warnHighStart(const QString &messageKey, std::function<void()> closed)
{
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(messageKey),
                                   CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_INFO_HIGH_TEMPERATURE")), {});
    presentSheet(sheet, [this, closed = std::move(closed)](int) {
        if (closed)
            closed();
        if (m_leaving) // the operator has already gone elsewhere
            return;
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->setTabNumber(TabViewController::getTabNumWithTableRowNew(checkKeyIndex() + 2));
        NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
    });
}
