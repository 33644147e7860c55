/*
 * Runs the battery health test on the base test screen. initializeObjects builds the labels and
 * the table, reads the report once, and writes the hint from the health threshold and, when one is
 * set, the cycle threshold. Each prepareForTest fills the table, posts the extras and observes the
 * auto run, or without a report only observes it. Start arms a one-second single shot that clears
 * the pending flag and calls decide. decide logs a missing report or battery and maps the verdict
 * to passed, failed or not available.
 */
#include "exams/power/battery_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/mac_utility.h"
#include "app/timer_seam.h"
#include "exams/power/battery_information.h"
#include "exams/power/battery_table.h"
#include "platform/registry.h"
#include "probes/battery_report.h"
#include "probes/get_info.h"
#include "service/quenvo_log_sender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}
} // namespace

BatteryViewController::BatteryViewController(QWidget *parent) : TestViewController(parent)
{
    setExamKey(ExamItem::batteryHealth()->key());
}

BatteryViewController::~BatteryViewController() = default;

void BatteryViewController::initializeObjects()
{
    TestViewController::initializeObjects();
    // decide gives the verdict, so no Pass or Fail buttons are shown.
    setUsesVerdictButtons(false);

    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("batteryInfoLabel"));
    m_table = BatteryTable::make(this);
    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setWordWrap(true);
    contentLayout()->addWidget(m_infoLabel);
    contentLayout()->addWidget(m_table, 1);
    contentLayout()->addWidget(m_hintLabel);

    // The report is read once, now; a master port that cannot be had leaves it absent.
    quint32 masterPort = 0;
    platform::registry().masterPort(masterPort);
    m_report = ZVSystemKitBatteryReport::initWithMasterPort(masterPort);
    m_healthPassThreshold = BatteryInformation::kHealthPassThreshold;
    m_cyclePassThreshold = BatteryInformation::kCyclePassThreshold;

    m_infoLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_BATTERY_INFO")));
    // The threshold is shown as a percentage with one decimal, so a threshold of 0.8 shows as
    // 80.0.
    QString hint = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_PASS_MESSAGE")).arg(m_healthPassThreshold * 100, 0, 'f', 1);
    // -1 means no cycle limit, and the hint then keeps only the health line.
    if (m_cyclePassThreshold != -1)
        hint += QLatin1Char('\n')
              + CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_PASS_CYCLE_MESSAGE")).arg(m_cyclePassThreshold, 0, 'f', 0);
    m_hintLabel->setText(hint);
}

void BatteryViewController::resetObjects()
{
    TestViewController::resetObjects();
}

void BatteryViewController::prepareForTest()
{
    TestViewController::prepareForTest();
    // Both branches reach startObservingAutoRun, since updateBatteryTable ends with it.
    if (m_report)
        updateBatteryTable();
    else
        startObservingAutoRun(); // an auto run still gets its answer: not available
}

void BatteryViewController::updateBatteryTable()
{
    if (!m_report)
        return;
    log(QStringLiteral("BatteryReportReady updateBatteryTable"), 1);
    BatteryTable::fill(m_table, BatteryInformation::tableRows(*m_report));
    // The reply is of no interest: nothing waits for it and nothing is retried.
    const QVariantMap body = BatteryTable::postExtras(*m_report, this);
    log(QStringLiteral("Battery Data: %1")
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact))),
        1);
    startObservingAutoRun();
}

void BatteryViewController::startButtonPressed()
{
    // A second Start while the verdict is pending is ignored, so the item is recorded once.
    if (m_verdictPending)
        return;
    TestViewController::startButtonPressed();
}

void BatteryViewController::startTesting()
{
    // No countdown: the verdict follows one second after Start.
    m_verdictPending = true;
    // The flag is cleared before decide, so a Start after the verdict is accepted again.
    SeamTimer::singleShot(1000, this, [this] {
        m_verdictPending = false;
        decide();
    });
}

void BatteryViewController::decide()
{
    if (!m_report)
        log(QStringLiteral("BatteryReport is nil."), 3);
    else if (m_report->batteryRawDict().isEmpty())
        log(QStringLiteral("No battery in the power source report."), 2);
    // Whether the model is a notebook goes to verdict along with the report, which may be null.
    const bool notebook = MacUtility::isMacBook(getInfo::_strControlEntry(QStringLiteral("hw.model")));
    switch (BatteryInformation::verdict(m_report.get(), m_healthPassThreshold, m_cyclePassThreshold, notebook)) {
    case BatteryInformation::Verdict::Passed:
        testPassed();
        break;
    case BatteryInformation::Verdict::Failed:
        testFailed();
        break;
    case BatteryInformation::Verdict::NotAvailable:
        testNotAvailable();
        break;
    }
}
