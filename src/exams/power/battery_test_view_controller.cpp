/*
 * Runs the discharge test screen. startTesting clears the samples and the start capacity, then
 * getChargeInfo checks the level and the power source and either starts the load or shows a sheet.
 * StressCpuButtonPressed starts the processor load, the sampling timer and the countdown. Each
 * timer tick calls checkPassCondition, which refreshes the report, takes the start capacity on the
 * first tick and appends a sample. At the countdown's end timeOut compares the capacities and
 * presses Done or Fail, and testFinished logs and uploads the samples.
 */
#include "exams/power/battery_test_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/power/battery_load_rules.h"
#include "platform/power_sources.h"
#include "platform/registry.h"
#include "probes/battery_report.h"
#include "service/quenvo_log_sender.h"
#include "service/test_log.h"
#include "shell/auto_run_control.h"
#include "shell/run_state.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>

namespace {

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

QString numberText(const std::optional<qint64> &value)
{
    // A missing capacity shows as a dash rather than a number.
    return value ? QString::number(*value) : QStringLiteral("-");
}

} // namespace

// Delegates to the Setup constructor with the discharge's 300 seconds, 3-second sampling and load
// screen. A derived screen passes its own Setup instead.
BatteryTestViewController::BatteryTestViewController(QWidget *parent)
    : BatteryTestViewController(Setup{ExamItem::batteryTest()->key(), ExamItem::batteryTest()->name(),
                                      BatteryLoadRules::kDischargeDuration, BatteryLoadRules::kDischargeSampleMs,
                                      CpuLoad::Screen::BatteryDischarge},
                                parent)
{
    CycleOptions &cycle = cycleOptions();
    // The 300 seconds of the test are those of the load: the countdown starts with it.
    cycle.startStartsCountDown = false;
    cycle.appearLog = QStringLiteral("BatteryTest View Did Appear");
    cycle.doneLog = QStringLiteral("BatteryTest Done");
    cycle.failLog = QStringLiteral("BatteryTest Failed");
}

// These settings hold for every screen built through Setup. Done and fail both hand over to the
// next queued exam, and no Pass or Fail buttons are drawn because timeOut and the sheets give the
// verdict.
BatteryTestViewController::BatteryTestViewController(const Setup &setup, QWidget *parent)
    : ExamScreenFrame(setup.examKey, setup.name, parent), m_testDuration(setup.testDuration),
      m_sampleMs(setup.sampleMs), m_loadScreen(setup.loadScreen)
{
    CycleOptions &cycle = cycleOptions();
    cycle.countDownColour = false;
    // Keys pass through without touching the countdown.
    cycle.keyMonitorRestartsCount = false;
    cycle.swipe = Swipe::nextOnly;
    cycle.done = {MoveWhen::running, MoveBy::nextQueued};
    cycle.fail = {MoveWhen::running, MoveBy::nextQueued};
    setUsesVerdictButtons(false);
}

BatteryTestViewController::~BatteryTestViewController()
{
    // The timer is null if initializeObjects never ran. The load is killed here only while a test
    // still runs.
    if (m_checkTimer)
        m_checkTimer->stop();
    if (isTesting())
        CpuLoad::shared().killAll();
}

void BatteryTestViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_status = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_DISCHARGE_STATUS")), this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    auto *grid = new QGridLayout;
    // Each grid row pairs a localised caption with an empty value label. m_values keeps the labels
    // in this order, which showValues indexes as 0 capacity, 1 current, 2 voltage and 3
    // temperature.
    const struct
    {
        const char *caption, *titleName, *valueName;
    } fields[] = {
        {"LOCALIZE_EXAM_BATTERY_DISCHARGE_CAPACITY", "CapacityTitle", "CapacityLabel"},
        {"LOCALIZE_EXAM_BATTERY_DISCHARGE_CURRENT", "CurrentTitle", "CurrentLabel"},
        {"LOCALIZE_EXAM_BATTERY_DISCHARGE_VOLTAGE", "VoltageTitle", "VoltageLabel"},
        {"LOCALIZE_EXAM_BATTERY_DISCHARGE_TEMPERATURE", "TemperatureTitle", "TemperatureLabel"},
    };
    int row = 0;
    for (const auto &f : fields) {
        auto *title = new QLabel(CustomUtil::langStr(QString::fromLatin1(f.caption)), this);
        title->setObjectName(QString::fromLatin1(f.titleName));
        auto *value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(f.valueName));
        grid->addWidget(title, row, 0);
        grid->addWidget(value, row, 1);
        m_values.append(value);
        ++row;
    }
    contentLayout()->addWidget(m_status);
    contentLayout()->addLayout(grid);
    contentLayout()->addStretch(1);
    // The timer is made here but started only by StressCpuButtonPressed, and each of its ticks is
    // one sample.
    m_checkTimer = new SeamTimer(this);
    connect(m_checkTimer, &SeamTimer::timeout, this, &BatteryTestViewController::checkPassCondition);
}

void BatteryTestViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    m_samples.clear();
    // masterPort starts at 0 and goes to the report as the registry leaves it. The report is made
    // anew at every reset.
    quint32 masterPort = 0;
    platform::registry().masterPort(masterPort);
    m_report = ZVSystemKitBatteryReport::initWithMasterPort(masterPort);
    showValues();
}

void BatteryTestViewController::showValues()
{
    // Without a report every value is cleared rather than left showing old numbers.
    if (!m_report) {
        for (QLabel *value : m_values)
            value->clear();
        return;
    }
    m_values[0]->setText(QStringLiteral("%1 mAh").arg(numberText(m_report->currentCapacity())));
    m_values[1]->setText(QStringLiteral("%1 mA").arg(m_report->amperage()));
    m_values[2]->setText(QStringLiteral("%1 mV").arg(m_report->voltage()));
    // The temperature is taken in hundredths of a degree, so 3050 shows as 30.50 °C.
    m_values[3]->setText(QString::asprintf("%.2f °C", double(m_report->temperature()) / 100.0));
}

void BatteryTestViewController::viewWillDisappear()
{
    // The timer and the load both stop before the base handles the disappearance, so neither
    // outlives the screen.
    m_checkTimer->stop();
    CpuLoad::shared().killAll();
    ExamScreenFrame::viewWillDisappear();
}

void BatteryTestViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    // Each test keeps only its own samples.
    m_samples.clear();
    // With the start capacity cleared, a test that ends before its first sample has no share and
    // fails. m_initial makes the next sample take a fresh start capacity.
    m_startCapacity.reset();
    m_initial = true;
    getChargeInfo();
}

void BatteryTestViewController::stopTesting()
{
    m_checkTimer->stop();
    CpuLoad::shared().killAll();
    ExamScreenFrame::stopTesting();
}

void BatteryTestViewController::getChargeInfo()
{
    // A sheet's OK comes back here, so a test stopped in the meantime does nothing further.
    const double estimate = platform::powerSources().timeRemainingEstimate();
    if (!isTesting())
        return;
    const auto level = m_report ? BatteryLoadRules::chargeLevel(m_report->currentCapacity(), m_report->maxCapacity())
                                : std::nullopt;
    // Example: 90 % on battery starts the load, 90 % with an estimate of -2.0 asks to unplug, and
    // 80 % needs charging.
    switch (BatteryLoadRules::powerCheck(level, estimate)) {
    case BatteryLoadRules::PowerCheck::startLoad: StressCpuButtonPressed(); break;
    case BatteryLoadRules::PowerCheck::unplug: showUnplugSheet(); break;
    case BatteryLoadRules::PowerCheck::charge: showChargeSheet(); break;
    }
}

void BatteryTestViewController::showUnplugSheet()
{
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_DISCHARGE_WARN_MESSAGE_UNPLUG")), {},
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_DISCHARGE_FAILURE")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_CANCEL"))});
    presentSheet(sheet, [this](int response) {
        switch (response) {
        case 1000: getChargeInfo(); break; // checks again until the adapter is gone
        // Failure records a fail without any load having run.
        case 1001: FailButtonPressed(); break;
        case 1002:
            // Given up: no verdict; an auto run goes on with the next exam.
            if (isTesting())
                stopTesting();
            // This hands over with tabMove, not with the next queued exam that done and fail use.
            handOver({MoveWhen::running, MoveBy::tabMove});
            break;
        default: break;
        }
    });
}

void BatteryTestViewController::showChargeSheet()
{
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BATTERY_DISCHARGE_WARN_MESSAGE_CHARGE"))
                                       .arg(BatteryLoadRules::kMinimumBatteryLevel),
                                   {}, {});
    presentSheet(sheet, [this](int) {
        // However it closes, the test stops without a verdict.
        if (isTesting())
            stopTesting();
    });
}

void BatteryTestViewController::StressCpuButtonPressed()
{
    // Called with no test running, this only kills any load, so the load never runs outside a
    // test.
    if (!isTesting()) {
        CpuLoad::shared().killAll();
        return;
    }
    // One sampling timer, however often the load starts.
    m_checkTimer->start(m_sampleMs);
    log(QStringLiteral("Battery Test Start Stressing Cpu"), 0);
    CpuLoad::shared().startLoad(CpuLoad::processCount(m_loadScreen, QString()));
    // The discharge turns startStartsCountDown off, so its 300-second countdown starts here
    // together with the load.
    if (!cycleOptions().startStartsCountDown)
        startCountDownTimer();
}

bool BatteryTestViewController::isSampling() const
{
    return m_checkTimer && m_checkTimer->isActive();
}

void BatteryTestViewController::checkPassCondition()
{
    // A tick after the test stopped, or without a report, adds nothing.
    if (!isTesting() || !m_report)
        return;
    // The report is refreshed before it is read, so each sample has new values.
    m_report->update();
    // The start capacity comes from the first tick, 3 seconds into the load, not from the moment
    // the load began.
    if (m_initial) {
        m_startDate = TimeSeam::now();
        m_startCapacity = m_report->currentCapacity();
        log(QStringLiteral("Battery Test Start Capacity: %1").arg(numberText(m_startCapacity)), 1);
        log(QStringLiteral("Battery Test Start Date: %1").arg(m_startDate.toString(Qt::ISODate)), 1);
        m_initial = false;
    }
    showValues();
    log(QStringLiteral("Capacity: %1 mAh\nCurrent: %2 mA\nVoltage: %3 mV\nTemperature: %4°C")
            .arg(numberText(m_report->currentCapacity()))
            .arg(m_report->amperage())
            .arg(m_report->voltage())
            .arg(double(m_report->temperature()) / 100.0, 0, 'f', 2),
        1);
    // Samples pile up for the test log, about 100 of them at 3000 ms over 300 seconds.
    m_samples.append(BatteryLoadRules::sample(*m_report, TimeSeam::now()));
}

void BatteryTestViewController::timeOut()
{
    // Without a report or a start capacity there is no share, and the test fails.
    const auto share = m_report ? BatteryLoadRules::usedShare(m_startCapacity, m_report->currentCapacity(),
                                                              m_report->maxCapacity())
                                : std::nullopt;
    if (share)
        log(QStringLiteral("DischargePercentage = %1").arg(*share, 0, 'f', 6), 1);
    else
        log(QStringLiteral("DischargePercentage: no sample was taken"), 1);
    // Example: start 4000 mAh, now 3600, maximum 5000 gives 8 points and Done, while 3400 gives 12
    // and Fail.
    if (BatteryLoadRules::dischargePasses(share))
        DoneButtonPressed();
    else
        FailButtonPressed();
}

void BatteryTestViewController::testFinished()
{
    log(QStringLiteral("Battery Test Data: %1")
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(m_samples).toJson(QJsonDocument::Compact))),
        1);
    const QString serial = RunState::serialNumber();
    const QString token = RunState::examToken();
    if (serial.isEmpty() || token.isEmpty()) {
        // The log needs both; without them nothing is sent and the verdict stands.
        log(QStringLiteral("Post API exception :%1").arg(serial.isEmpty() ? QStringLiteral("no serial number")
                                                                             : QStringLiteral("no exam token")),
            1);
    } else {
        // The reply is only logged, since the verdict is already set.
        TestLog::post(BatteryLoadRules::testLogBody(m_samples, serial, token), this, [](const QVariant &reply) {
            log(QStringLiteral("TestLogAPIRepliedDict %1")
                    .arg(QString::fromUtf8(QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact))),
                2);
        });
    }
    // checkKeyIndex() + 2 is only written to the log, and nothing moves here.
    const bool running = AutoRunControl::AutoRun()->Running();
    log(QStringLiteral("is Running :%1").arg(running ? QStringLiteral("YES") : QStringLiteral("NO")), 1);
    if (running)
        log(QStringLiteral("go to next :%1").arg(checkKeyIndex() + 2), 1);
}
