#include "exams/power/battery_manual_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/power/battery_information.h"
#include "exams/power/battery_table.h"
#include "probes/battery_report.h"
#include "service/quenvo_log_sender.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

BatteryManualViewController::BatteryManualViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::batteryManual()->key(), ExamItem::batteryManual()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    // The table is filled and uploaded before an auto run can start the screen (prepareForTest).
    cycle.observesAutoRunOnAppear = false;
    cycle.startRecordsNotTestedOnce = true;
    cycle.startHiddenWhileTesting = true;
    // The time-out records nothing and leaves the test's controls as they are; it only moves on.
    cycle.afterTimeOut = {MoveWhen::always, MoveBy::nextQueued};
    cycle.appearLog = QStringLiteral("Battery Manual View Did Appear");
    cycle.doneLog = QStringLiteral("Battery Manual Test Done");
    cycle.failLog = QStringLiteral("Battery Manual Test Failed");
}

BatteryManualViewController::~BatteryManualViewController() = default;

void BatteryManualViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_infoLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_BATTERY_INFO")), this);
    m_infoLabel->setObjectName(QStringLiteral("batteryInfoLabel"));
    m_table = BatteryTable::make(this);
    m_hintLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_MANUAL_HINT")), this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setWordWrap(true);
    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_infoLabel);
    contentLayout()->addWidget(m_table, 1);
    // Read once, now (the report takes the default master port itself); never read again.
    m_report = ZVSystemKitBatteryReport::initWithMasterPort(0);
}

void BatteryManualViewController::prepareForTest()
{
    ExamScreenFrame::prepareForTest();
    updateBatteryTable();
    startObservingAutoRun();
}

void BatteryManualViewController::updateBatteryTable()
{
    if (!m_report)
        return;
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("BatteryReportReady updateBatteryTable"), 1);
    BatteryTable::fill(m_table, BatteryInformation::tableRows(*m_report, BatteryInformation::unknownAgeText()));
    BatteryTable::postExtras(*m_report, this);
}

void BatteryManualViewController::timeOut()
{
    // No verdict: the row keeps the not-tested mark of Start (afterTimeOut moves on).
}
