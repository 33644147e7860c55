#include "exams/power/temperature_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/power/cpu_load.h"
#include "exams/power/cpu_usage_sampler.h"
#include "platform/host.h"
#include "probes/smc_interface.h"
#include "probes/smc_temperatures.h"
#include "service/quenvo_log_sender.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QTableWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void addLog(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

bool modernLook()
{
    return platform::host().osVersion() >= QVersionNumber(10, 14);
}

} // namespace

TemperatureViewController::TemperatureViewController(QWidget *parent)
    : ThermalScreenFrame(ExamItem::temperature()->key(), ExamItem::temperature()->name(),
                         QStringLiteral("Temperature"), QStringLiteral("Temperature_Log"), parent)
{
    cycleOptions().doneLog = QStringLiteral("Temperature Done");
    cycleOptions().failLog = QStringLiteral("Temperature Failed");
}

int TemperatureViewController::countDownTime() const
{
    return m_loadStarted ? TemperatureRules::kCountDown : ThermalScreenFrame::countDownTime();
}

TemperatureViewController::~TemperatureViewController()
{
    for (auto *watcher : std::as_const(m_refreshes))
        watcher->waitForFinished();
}

void TemperatureViewController::initializeObjects()
{
    ThermalScreenFrame::initializeObjects();
    const QString cpu = deviceFact("sysProcessorName");
    m_family = chipFamily();
    m_appleProcessor = isAppleProcessor(cpu);
    m_sensorInterface = std::shared_ptr<SMCInterface>(SMCInterface::create().release());

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("TemperatureTable"));
    m_table->setHorizontalHeaderLabels({CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TEMPERATURE_COLUMN_NAME")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TEMPERATURE_COLUMN_TEMPERATURE"))});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The value column is as wide as its header or widest value, so neither is cut off.
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true); // the operator sorts by a click on a column's header

    const bool dark = modernLook();
    m_tempChart = new RollingChart(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TEMPERATURE_CHART_CPU")), 20, 100, dark, this);
    m_tempChart->addPlot(QStringLiteral("CpuTemperature"), dark ? QColor(Qt::green) : QColor(Qt::red));
    addLog(QStringLiteral("initCpuTempPlot finished."), 1);
    m_usageChart = new RollingChart(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TEMPERATURE_CHART_USAGE")), 0, 100, dark, this);
    m_usageChart->addPlot(QStringLiteral("CpuUsage"), dark ? QColor(Qt::green) : QColor(Qt::red));
    addLog(QStringLiteral("initCpuUsagePlot finished."), 1);

    auto *row = new QHBoxLayout;
    row->addWidget(m_table, 2);
    auto *charts = new QVBoxLayout;
    // The two charts share the height alike.
    charts->addWidget(m_tempChart, 1);
    charts->addWidget(m_usageChart, 1);
    row->addLayout(charts, 3);
    contentLayout()->addLayout(row, 1);

    m_sampler = new CpuUsageSampler(this);
    connect(m_sampler, &CpuUsageSampler::usageSampled, this, &TemperatureViewController::addUsage);
}

void TemperatureViewController::viewWillAppear()
{
    ThermalScreenFrame::viewWillAppear();
    m_shown = true;
    m_startTemperature = TemperatureRules::kNoRun;
}

void TemperatureViewController::viewDidAppear()
{
    addLog(QStringLiteral("Temperature And Fan View Did Appear"), 1);
    ThermalScreenFrame::viewDidAppear();
}

void TemperatureViewController::viewWillDisappear()
{
    m_shown = false;
    m_sampler->cancel();
    ThermalScreenFrame::viewWillDisappear();
}

bool TemperatureViewController::refreshInFlight() const
{
    for (auto *watcher : m_refreshes)
        if (!watcher->isFinished())
            return true;
    return false;
}

void TemperatureViewController::updateInfo()
{
    const ChipFamily family = m_family;
    const bool apple = m_appleProcessor;
    const bool peci = m_hasPeciCpu;
    const QVariantList keys = AppDelegate::shared() ? AppDelegate::shared()->TemperatureKeys() : QVariantList();
    const std::shared_ptr<SMCInterface> smc = m_sensorInterface;
    auto *watcher = new QFutureWatcher<TemperatureRules::SensorRefresh>(this);
    m_refreshes.append(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_refreshes.removeOne(watcher);
        watcher->deleteLater();
        if (m_shown) // a refresh that ends after the screen was left is dropped
            applyRefresh(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([family, apple, peci, keys, smc] {
        const QVariantMap hid = family != ChipFamily::None ? AppleSiliconTemperatureDictionary() : QVariantMap();
        return TemperatureRules::readSensors(family, apple, peci, hid, keys, [&smc](quint32 key) -> std::optional<double> {
            if (!smc)
                return std::nullopt;
            const QVariant value = smc->readValue(key);
            if (!value.isValid() || value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::Bool)
                return std::nullopt;
            bool number = false;
            const double degrees = value.toDouble(&number);
            return number ? std::optional<double>(degrees) : std::nullopt;
        });
    }));
}

void TemperatureViewController::applyRefresh(const TemperatureRules::SensorRefresh &refresh)
{
    for (const QString &line : refresh.debugLines)
        addLog(line, 0);
    m_sensorValue = refresh.rows;
    if (refresh.peciCpuRead && !m_hasPeciCpu)
        addLog(QStringLiteral("PECI CPU found."), 1);
    m_hasPeciCpu = m_hasPeciCpu || refresh.peciCpuRead;
    m_hasCpuSource = refresh.hasCpuSource;
    if (refresh.cpuPoint)
        addCPUTemperatureDataAndUpdateDiagram(*refresh.cpuPoint);
    fillTable();
    // The first refresh starts the sampler; later ones leave it on its own one-second beat. A
    // restart at every refresh would take a sample at once each time, while the running timer's
    // own sample of that second came just before (or with) the refresh: two samples, and two
    // redraws of the usage chart, in most seconds.
    if (!m_sampler->isRunning())
        m_sampler->start();
    if (isTesting() && !refresh.hasCpuSource && examResult() == ExamItem::resultNotTested)
        testNotAvailable();
}

void TemperatureViewController::fillTable()
{
    // Every refresh shows the readings in reading order; a sort the operator chooses lasts until
    // then. The rows' items are kept from refresh to refresh and only their texts change, so a
    // refresh redraws only the cells whose reading changed. Turning sorting off and on re-lays the
    // whole table out, so that is done only when the operator has sorted since the last refresh.
    const bool sorted = m_table->horizontalHeader()->sortIndicatorSection() >= 0;
    if (sorted) {
        m_table->setSortingEnabled(false);
        m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // The value column fits its widest text, but a fitting column re-measures every row each time
    // one cell changes; it is held at its width while the cells change and fitted once after.
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    m_table->setRowCount(int(m_sensorValue.size()));
    for (int r = 0; r < m_sensorValue.size(); ++r) {
        const TemperatureRules::SensorRow &row = m_sensorValue[r];
        QTableWidgetItem *name = m_table->item(r, 0);
        QTableWidgetItem *value = m_table->item(r, 1);
        if (!name) {
            m_table->setItem(r, 0, name = new QTableWidgetItem);
            m_table->setItem(r, 1, value = new QTableWidgetItem);
        }
        name->setText(row.name);
        value->setText(QStringLiteral("%1 °C").arg(TemperatureRules::rounded(row.value), 0, 'f', 2));
        value->setData(Qt::UserRole, row.value);
    }
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    if (sorted)
        m_table->setSortingEnabled(true);
}

void TemperatureViewController::addUsage(double usage)
{
    m_cpuUsage.append(usage);
    QStringList values;
    for (double v : m_cpuUsage.values())
        values.append(QString::number(v));
    qDebug().noquote() << QStringLiteral("this CPU Usage :(%1)").arg(values.join(QStringLiteral(", ")));
    m_usageChart->reload(QStringLiteral("CpuUsage"), m_cpuUsage);
    if (m_family != ChipFamily::None) {
        const QVariantMap sensors = AppleSiliconTemperatureDictionary();
        const QString cpu = TemperatureRules::cpuSensorName(m_family);
        if (sensors.contains(cpu))
            addCPUTemperatureDataAndUpdateDiagram(sensors.value(cpu).toDouble());
    }
}

void TemperatureViewController::addCPUTemperatureDataAndUpdateDiagram(double celsius)
{
    addLog(QStringLiteral("Add CPU temperature: %1").arg(celsius, 0, 'f', 2), 1);
    m_cpuTemp.append(celsius);
    m_currentTemperature = TemperatureRules::rounded(celsius);
    if (isTesting() && m_startTemperature == TemperatureRules::kCaptureNext) {
        m_startTemperature = *m_currentTemperature;
        m_testLogDict.insert(QStringLiteral("Start Temperature"), m_startTemperature);
        if (TemperatureRules::isTooHotToStart(m_startTemperature))
            stopForHighStart();
    }
    QElapsedTimer reload;
    reload.start();
    m_tempChart->reload(QStringLiteral("CpuTemperature"), m_cpuTemp);
    qDebug().noquote() << QStringLiteral("_GraphHostingViewForCpuTemp.hostedGraph reloadData: %1")
                              .arg(double(reload.nsecsElapsed()) / 1e9, 0, 'f', 6);
}

void TemperatureViewController::startTesting()
{
    ThermalScreenFrame::startTesting();
    StressCpuButtonPressed();
}

void TemperatureViewController::StressCpuButtonPressed()
{
    if (!isTesting()) {
        CpuLoad::shared().killAll();
        return;
    }
    if (m_hasCpuSource == false) { // this machine has no CPU temperature to watch
        testNotAvailable();
        return;
    }
    if (m_currentTemperature) {
        m_startTemperature = *m_currentTemperature;
        m_testLogDict.insert(QStringLiteral("Start Temperature"), m_startTemperature);
        if (TemperatureRules::isTooHotToStart(m_startTemperature)) {
            stopForHighStart(); // no load on a machine that is already hot
            return;
        }
    } else {
        m_startTemperature = TemperatureRules::kCaptureNext;
    }
    addLog(QStringLiteral("Start Stress Cpu"), 0);
    // The count becomes the screen's own; the label shows it from the next tick on.
    m_loadStarted = true;
    setCurrentCountDownTime(countDownTime());
    CpuLoad::shared().startLoad(CpuLoad::processCount(CpuLoad::Screen::Temperature, deviceFact("sysProcessorName")));
}

void TemperatureViewController::stopForHighStart()
{
    m_loadStarted = false;
    stopCountDownTimer();
    CpuLoad::shared().killAll();
    m_startTemperature = TemperatureRules::kWarned;
    warnHighStart(QStringLiteral("LOCALIZE_EXAM_COMMON_WARN_MESSAGE_HIGH_TEMPERATURE"));
}

void TemperatureViewController::checkPassCondition()
{
    if (examResult() != ExamItem::resultNotTested || !isTesting())
        return;
    addLog(QStringLiteral("CPU Current Temp = %1")
               .arg(m_currentTemperature ? QString::number(*m_currentTemperature) : QStringLiteral("(null)")),
           0);
    if (TemperatureRules::risePasses(m_currentTemperature, m_startTemperature)) {
        if (m_currentTemperature)
            m_testLogDict.insert(QStringLiteral("End Temperature"), *m_currentTemperature);
        testPassed();
    }
}

void TemperatureViewController::timeOut()
{
    if (m_currentTemperature)
        m_testLogDict.insert(QStringLiteral("End Temperature"), *m_currentTemperature);
    ThermalScreenFrame::timeOut();
}

void TemperatureViewController::stopTesting()
{
    m_loadStarted = false;
    ThermalScreenFrame::stopTesting();
}


