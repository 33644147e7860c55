/*
 * Runs the fan screen of the thermal tests. On each update it reads the fan records from the
 * application delegate, shows them in a table and a rolling chart, and keeps each fan's current
 * percentage for FanRules::check. Starting a run forces the fans through FanSpeedScript on chips
 * with a chip family; on other chips it starts CPU load processes and captures each fan's start
 * percentage. Automatic fan control is handed back when the screen leaves and when testing stops.
 * m_run numbers the runs, so a script result from an earlier run is dropped.
 */
#include "exams/power/fan_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "exams/power/chip_family.h"
#include "exams/power/cpu_load.h"
#include "exams/power/fan_speed_script.h"
#include "exams/tool_answer.h"
#include "platform/host.h"
#include "probes/smc_temperatures.h"
#include "service/quenvo_log_sender.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QTableWidget>
#include <cmath>

namespace {

void addLog(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// Up to ten significant digits without trailing zeros, so logged readings keep their precision.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

FanViewController::FanViewController(QWidget *parent)
    : ThermalScreenFrame(ExamItem::fan()->key(), ExamItem::fan()->name(), QStringLiteral("Fan"),
                         QStringLiteral("Fan_Log"), parent)
{
    cycleOptions().doneLog = QStringLiteral("Fan Done");
    cycleOptions().failLog = QStringLiteral("Fan Failed");
}

void FanViewController::initializeObjects()
{
    ThermalScreenFrame::initializeObjects();
    const QString cpu = deviceFact("sysProcessorName");
    m_appleSilicon = isAppleProcessor(cpu);
    // Without a delegate the configuration is empty and the default target applies, unless the
    // model or processor sets it to 0.
    const QVariantMap config = AppDelegate::shared() ? AppDelegate::shared()->ExamConfigDict() : QVariantMap();
    const FanRules::Target target = FanRules::speedDifferentTarget(
        deviceFact("sysModelID"), cpu, config, QString::number(ExamItem::fan()->identifier()));
    m_target = target.value;
    // The rejected value is only logged, at level 3; m_target already holds the default.
    if (target.rejected)
        addLog(QStringLiteral("SPEED_DIFFERENT_TARGET is not a number from 0 to 100 (%1), using %2")
                   .arg(*target.rejected)
                   .arg(FanRules::kDefaultTarget),
               3);

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("FanSpeedTable"));
    m_table->setHorizontalHeaderLabels({CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_COLUMN_NAME")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_COLUMN_SPEED_MIN")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_COLUMN_SPEED_CURRENT")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_COLUMN_SPEED_MAX")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_COLUMN_SPEED_RATE"))});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setMaximumHeight(160);
    m_hint = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_HINT")), this);
    m_hint->setObjectName(QStringLiteral("FanTestingHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->hide();
    contentLayout()->addWidget(m_table);
    m_chartHost = new QVBoxLayout;
    contentLayout()->addLayout(m_chartHost, 1);
    contentLayout()->addWidget(m_hint);

    // The chart needs the fan count: now when it is known, else when it first is.
    if (AppDelegate::shared() && AppDelegate::shared()->FanCount())
        initFanPlot();
    else
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("FanCountReady"),
                                                        [this](const QVariantMap &) { initFanPlot(); });
}

void FanViewController::initFanPlot()
{
    // Reached from initializeObjects and from every FanCountReady notification; only the first
    // call builds the chart.
    if (m_chart)
        return;
    // OS versions 10.14 and later pass true as the dark flag.
    const bool dark = platform::host().osVersion() >= QVersionNumber(10, 14);
    m_chart = new RollingChart(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_CHART_SPEED")), 0, 100, dark, this);
    // The second plot exists only with two or more fans; fillTable fills series only for fan
    // indexes 0 and 1.
    if (fanCount() >= 2)
        m_chart->addPlot(QStringLiteral("FanSpeed1"), QColor(255, 165, 0));
    m_chart->addPlot(QStringLiteral("FanSpeed0"), QColor(Qt::green));
    m_chartHost->addWidget(m_chart);
}

int FanViewController::fanCount() const
{
    AppDelegate *delegate = AppDelegate::shared();
    return delegate ? delegate->FanCount().value_or(0) : 0;
}

QStringList FanViewController::fanNamesByIndex() const
{
    return fanNamesInIndexOrder();
}

void FanViewController::viewWillAppear()
{
    // Reset before the base class's viewWillAppear, so any run it begins finds cleared start
    // values and counts.
    m_turningTicks = 0;
    m_sendData = true;
    m_capturesStart = false;
    m_holdsJudgedReadings = false;
    m_startSpeeds.clear();
    ThermalScreenFrame::viewWillAppear();
}

void FanViewController::viewDidAppear()
{
    addLog(QStringLiteral("Fan View Did Appear"), 1);
    ThermalScreenFrame::viewDidAppear();
}

void FanViewController::viewWillDisappear()
{
    FanSpeedScript::shared().restoreAutomaticControl();
    ThermalScreenFrame::viewWillDisappear();
}

void FanViewController::updateInfo()
{
    updateFanInfo();
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate)
        return;
    const QVariantMap fans = delegate->FanDict();
    // The fan records go into the test log once per appearance; viewWillAppear sets m_sendData
    // again.
    if (m_sendData) {
        addLog(QStringLiteral("FanDict: %1").arg(QString::fromUtf8(QJsonDocument::fromVariant(fans).toJson(QJsonDocument::Compact))), 1);
        const QStringList names = fanNamesByIndex();
        // Bounded by both the fan count and the known names, so no index past the names list is
        // read.
        for (int i = 0; i < std::min<qsizetype>(fanCount(), names.size()); ++i) {
            const QVariantMap record = fans.value(names[i]).toMap();
            if (record.isEmpty())
                continue;
            m_testLogDict.insert(names[i] + QStringLiteral(" Minimum Speed"), record.value(QStringLiteral("minimum speed")));
            m_testLogDict.insert(names[i] + QStringLiteral(" Current Speed"), record.value(QStringLiteral("current speed")));
            m_testLogDict.insert(names[i] + QStringLiteral(" Maximum Speed"), record.value(QStringLiteral("maximum speed")));
        }
        m_sendData = false;
    }
    // Once a run on an Apple processor has passed or failed, the table keeps the readings it was
    // judged on.
    if (!m_holdsJudgedReadings)
        fillTable();
}

void FanViewController::fillTable()
{
    const QVariantMap fans = AppDelegate::shared()->FanDict();
    const QStringList names = fanNamesByIndex();
    const int count = std::min<int>(fanCount(), int(names.size()));
    // One slot per listed fan; std::max keeps the size at 0 or more.
    m_currentSpeeds.resize(std::max(count, 0));
    // A run started before the first reading (an auto run starts as the screen appears) knew no
    // fan yet: the fans counted since take their start from this reading, as at a manual Start.
    if (isTesting() && m_capturesStart && m_startSpeeds.size() < count)
        m_startSpeeds.resize(count, FanRules::kCaptureNext);
    m_table->setRowCount(0);
    for (int i = 0; i < count; ++i) {
        const QVariantMap record = fans.value(names[i]).toMap();
        if (record.isEmpty()) { // no reading of this fan: it counts as standing
            // An empty slot reads as 0 in FanRules::check, and no row is added, so the table can
            // have fewer rows than there are fans.
            m_currentSpeeds[i].reset();
            continue;
        }
        const double percentage = record.value(QStringLiteral("speed percentage")).toFloat();
        // Rounded to two decimals through float: a reading of 37.456 is shown and charted as
        // 37.46.
        const double shown = std::round(float(percentage) * 100.0f) / 100.0;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(names[i]));
        // Speeds in whole revolutions per minute, as the column titles say.
        for (const auto &[column, field] : {std::pair{1, "minimum speed"}, {2, "current speed"}, {3, "maximum speed"}})
            m_table->setItem(row, column, new QTableWidgetItem(FanRules::speedText(record.value(QLatin1String(field)))));
        m_table->setItem(row, 4, new QTableWidgetItem(QStringLiteral("%1 %").arg(shown, 0, 'f', 2)));
        // Only fans 0 and 1 feed the chart, and each of their series grows by one point per
        // update.
        if (i == 0)
            m_fanSpeed.append(shown);
        else if (i == 1)
            m_fanSpeed1.append(shown);
        // The check compares the unrounded percentage, not the shown value.
        m_currentSpeeds[i] = percentage;
        // A fan marked kCaptureNext takes this reading as its start; atStart is false, so a high
        // start gets the common warning message.
        if (isTesting() && i < m_startSpeeds.size() && m_startSpeeds[i] == FanRules::kCaptureNext)
            captureStart(i, percentage, false);
        if (isTesting() && i < 2)
            addLog(QStringLiteral("Fan%1 current speed: %2 (%3%)\nPECI CPU Temp: %4")
                       .arg(i + 1)
                       .arg(number(record.value(QStringLiteral("current speed")).toDouble()), number(percentage),
                            number(GetPeciCpuTemp())),
                   1);
    }
    if (m_chart) {
        m_chart->reload(QStringLiteral("FanSpeed0"), m_fanSpeed);
        m_chart->reload(QStringLiteral("FanSpeed1"), m_fanSpeed1);
    }
}

// Falls back to the second key when the first gives no reading above 0, and returns 0 when neither
// key can be read.
double FanViewController::GetPeciCpuTemp()
{
    const auto peci = readSmcTemperatureForKey(QStringLiteral("TCXC"));
    if (peci && *peci > 0)
        return *peci;
    addLog(QStringLiteral("No Peci Cpu, use cpu core 1 (TC1C) temperature instead"), 3);
    return readSmcTemperatureForKey(QStringLiteral("TC1C")).value_or(0.0);
}

void FanViewController::startTesting()
{
    ThermalScreenFrame::startTesting();
    m_hint->show();
    m_capturesStart = false;
    m_holdsJudgedReadings = false;
    // Each start takes a new run number; the script's callback compares it, so a result that
    // arrives after a restart records nothing.
    const int run = ++m_run;
    if (chipFamily() != ChipFamily::None) { // no start capture, no load processes
        FanSpeedScript::shared().setFanSpeedForM2(this, [this, run](const CommandResult &result) {
            // The script's outcome is recorded only while the same run is still testing and has no
            // result yet.
            if (run == m_run && isTesting() && examResult() == ExamItem::resultNotTested)
                ToolAnswer::recordUnlessSucceeded(*this, QString::fromLatin1(FanSpeedScript::kScriptName), result);
        });
        return;
    }
    // Other chips start the load through the same handler as the stress button.
    StressCpuButtonPressed();
}

void FanViewController::StressCpuButtonPressed()
{
    // Pressed while not testing, the button ends every load process instead of starting any.
    if (!isTesting()) {
        CpuLoad::shared().killAll();
        return;
    }
    m_capturesStart = true;
    const int count = fanCount();
    // Every fan starts at kNoCapture and then takes its current reading, or kCaptureNext when no
    // reading has come yet, so that fillTable captures it later.
    m_startSpeeds = QList<double>(std::max(count, 0), FanRules::kNoCapture);
    for (int i = 0; i < count; ++i) {
        const std::optional<double> current = i < m_currentSpeeds.size() ? m_currentSpeeds[i] : std::nullopt;
        if (current)
            captureStart(i, *current, true);
        else
            m_startSpeeds[i] = FanRules::kCaptureNext;
    }
    addLog(QStringLiteral("Start Stress Cpu"), 0);
    CpuLoad::shared().startLoad(
        CpuLoad::processCount(CpuLoad::Screen::Fan, deviceFact("sysProcessorName"), deviceFact("sysModelID")));
}

void FanViewController::captureStart(int fan, double current, bool atStart)
{
    m_startSpeeds[fan] = current;
    addLog(QStringLiteral("startSpeed%1 = %2%").arg(fan + 1).arg(number(current)), 1);
    // Only the first fan is checked against the high start. The warned value replaces the reading
    // whenever it is taken, so a start captured at the first reading of the run (an auto run's)
    // can no more pass than one captured at Start: the same fan is judged alike.
    if (fan == 0 && current >= FanRules::kHighStart) {
        m_startSpeeds[fan] = FanRules::kWarned;
        warnHighStart(atStart ? QStringLiteral("LOCALIZE_EXAM_FAN_WARN_MESSAGE_HIGH_TEMPERATURE")
                              : QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_MESSAGE_HIGH_TEMPERATURE"),
                      [this] { postTestLog(-1); });
    }
    // The stored start is what is logged, so a warned first fan logs kWarned instead of its
    // reading.
    m_testLogDict.insert(QStringLiteral("StartSpeed%1").arg(fan + 1), m_startSpeeds[fan]);
}

void FanViewController::checkPassCondition()
{
    if (examResult() != ExamItem::resultNotTested || !isTesting())
        return;
    // The state is built from copies of the view's lists; only turningTicks is copied back after
    // the check.
    FanRules::Check state{fanCount(), m_target, m_currentSpeeds, m_startSpeeds, m_turningTicks};
    const FanRules::Verdict verdict = FanRules::check(state);
    m_turningTicks = state.turningTicks;
    if (verdict == FanRules::Verdict::Passed) {
        addLog(m_target == 0 ? QStringLiteral("Fan Speed > 0% for 10 times")
                             : QStringLiteral("Fan Speed Increased by %1%").arg(m_target, 0, 'f', 6),
               0);
        testPassed();
    } else if (verdict == FanRules::Verdict::NotAvailable) {
        // With no fan the test is marked not available and a sheet tells the user; the sheet's
        // answer is ignored.
        testNotAvailable();
        presentSheet(makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FAN_WARN_MESSAGE_NO_FAN")), {}, {}),
                     [](int) {});
    }
}

void FanViewController::testFinished()
{
    const int mark = examResult();
    // Set before the base class finishes, so updateInfo stops refilling the table; startTesting
    // and viewWillAppear clear it again.
    m_holdsJudgedReadings = m_appleSilicon && (mark == ExamItem::resultPassed || mark == ExamItem::resultFailed);
    ThermalScreenFrame::testFinished();
}

void FanViewController::stopTesting()
{
    ThermalScreenFrame::stopTesting();
    if (m_hint)
        m_hint->hide();
    // This does nothing unless the fans were forced, so calling it here and in viewWillDisappear
    // restores control at most once per forcing.
    FanSpeedScript::shared().restoreAutomaticControl();
}

