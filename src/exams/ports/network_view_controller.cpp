/*
 * Runs the Wi-Fi test screen. Starting a test, or pressing Refresh, runs a WifiRefresh whose
 * changes all arrive in handleChange. A listing fills the table and marks the connected SSID. A
 * fallback to the system report sets the countdown to 15 seconds, and a found name is shown.
 * Measurements are posted, and a finished refresh either decides the test or records that the
 * report tool gave no answer. A weak signal or no association fails; otherwise a reachable host
 * passes and an unreachable one fails. On timeout an untested exam fails, unless the report is
 * still being read.
 */
#include "exams/ports/network_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/plain_map_view.h"
#include "exams/tool_answer.h"
#include "platform/location.h"
#include "platform/workspace.h"
#include "service/quenvo_log_sender.h"
#include "service/test_log.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

namespace {

void log(const QString &text, uint level) { QuenvoLogSender::sharedInstance().addLog(text, level); }

QString hintText() { return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_WIFI_HINT")); }

// The countdown's fixed restart while the system report is read.
constexpr int kSecondsWhileFallbackRuns = 15;

} // namespace

NetworkViewController::NetworkViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::wifi()->key(), ExamItem::wifi()->name(), parent),
      m_website(WifiRules::publicHost())
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("WiFi View Did Appear");
    cycle.doneLog = QStringLiteral("WiFi Done");
    cycle.failLog = QStringLiteral("WiFi Failed");
    // The swipe to the next exam moves at once.
    cycle.swipeNextBy = MoveBy::nextNow;

    m_hintLabel = new QLabel(hintText(), this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);
    m_ssidLabel = new QLabel(this);
    m_ssidLabel->setObjectName(QStringLiteral("SsidLabel"));
    m_ssidLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_ssidLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    m_ssidLabel->setFont(bold);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_ssidLabel->hide();
    m_statusLabel->hide();

    m_table = new QTableWidget(0, 1, this);
    m_table->setObjectName(QStringLiteral("WiFiTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("SSID")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);

    m_refreshButton = new QPushButton(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_WIFI_REFRESH")), this);
    m_refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    connect(m_refreshButton, &QPushButton::clicked, this, &NetworkViewController::RefreshButtonPressed);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("SpinningIndicator"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(120);
    m_spinner->hide();

    m_mapView = new PlainMapView(this);

    auto *refreshRow = new QHBoxLayout;
    refreshRow->addStretch(1);
    refreshRow->addWidget(m_spinner);
    refreshRow->addWidget(m_refreshButton);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_table, 1);
    lists->addWidget(m_mapView, 1);
    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_ssidLabel);
    contentLayout()->addWidget(m_statusLabel);
    contentLayout()->addLayout(refreshRow);
    contentLayout()->addLayout(lists, 1);

    // The callback captures this, which is why the destructor deletes the refresh before the
    // members it touches.
    m_refresh = new WifiRefresh([this](const WifiRefresh::Change &change) { handleChange(change); }, this);
}

NetworkViewController::~NetworkViewController()
{
    // Before the screen's members go: no change of a refresh still running reaches them.
    delete m_refresh;
    m_refresh = nullptr;
}

void NetworkViewController::viewWillAppear()
{
    log(QStringLiteral("wifi view will appear"), 1);
    ExamScreenFrame::viewWillAppear();
}

void NetworkViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    m_statusLabel->hide();
    m_ssidLabel->hide();
    // Each reset turns the map's location on and asks for permission again.
    m_mapView->setShowsUserLocation(true);
    requestLocationPermission();
}

void NetworkViewController::requestLocationPermission()
{
    AppDelegate *delegate = AppDelegate::shared();
    const QString osVersion = delegate && delegate->deviceInfo()
        ? delegate->deviceInfo()->property("sysOSVersion").toString()
        : QString();
    // The permission step runs only for OS versions that locationStepApplies accepts; without a
    // delegate the version is empty.
    if (!WifiRules::locationStepApplies(osVersion))
        return;
    platform::LocationManager &location = platform::locationManager();
    if (!location.locationServicesEnabled()) {
        platform::openURL(QString::fromLatin1(platform::kLocationPrivacySettingsURL));
        return;
    }
    // Permission is requested once, and the resulting status chooses between asking again, opening
    // settings or nothing.
    location.requestWhenInUseAuthorization();
    switch (WifiRules::afterAuthorizationRequest(location.authorizationStatus())) {
    case WifiRules::AfterRequest::requestAgain: location.requestWhenInUseAuthorization(); break;
    case WifiRules::AfterRequest::openSettings: platform::openURL(QString::fromLatin1(platform::kLocationPrivacySettingsURL)); break;
    case WifiRules::AfterRequest::nothing: break;
    }
}

void NetworkViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    m_hintLabel->setText(hintText());
    // The countdown is reset before the refresh starts, so a fallback can still shorten it to 15
    // seconds afterwards.
    resetCountDownTime();
    RefreshButtonPressed();
}

void NetworkViewController::stopTesting()
{
    ExamScreenFrame::stopTesting();
    StopSpinning();
}

void NetworkViewController::timeOut()
{
    // The count ran out while the system report was still being read: the tool has given no
    // answer in time, and the Wi-Fi is not to blame.
    if (m_readingReport) {
        ToolAnswer::recordNoAnswer(*this, QString::fromLatin1(WifiRefresh::Change::kReportTool));
        return;
    }
    // An untested exam fails. One that already has a result moves on to the next queued exam
    // whatever that result is.
    if (examResult() == int(ExamItem::resultNotTested))
        FailButtonPressed();
    else
        handOver({MoveWhen::always, MoveBy::nextQueued});
}

void NetworkViewController::RefreshButtonPressed()
{
    StartSpinning();
    m_ssidArray.clear();
    reloadTable();
    m_statusLabel->hide();
    m_ssidLabel->hide();
    // The flag is set again only if this refresh starts the fallback, so a timeout during the new
    // listing fails normally.
    m_readingReport = false;
    m_refresh->start(m_website);
}

void NetworkViewController::finishRefreshes()
{
    // Waits for the refresh's workers first and only then delivers the changes, so handleChange
    // runs for what they produced.
    m_refresh->waitForWorkers();
    m_refresh->deliverChanges();
}

void NetworkViewController::handleChange(const WifiRefresh::Change &change)
{
    using Kind = WifiRefresh::Change::Kind;
    switch (change.kind) {
    case Kind::networksListed:
        // Listing ends the report phase, so a later timeout fails instead of recording that the
        // tool gave no answer.
        m_readingReport = false;
        m_ssidArray = change.networks;
        m_connectedSSID = change.connectedSSID;
        reloadTable();
        StopSpinning();
        break;
    case Kind::fallbackStarted:
        m_readingReport = true;
        if (isTesting())
            setCurrentCountDownTime(kSecondsWhileFallbackRuns);
        break;
    case Kind::nameFound:
        m_ssidLabel->setText(change.connectedSSID);
        m_ssidLabel->show();
        break;
    case Kind::measured: {
        AppDelegate *delegate = AppDelegate::shared();
        // The serial is empty when there is no delegate or device info.
        const QString serial = delegate && delegate->deviceInfo()
            ? delegate->deviceInfo()->property("sysSerialNumber").toString()
            : QString();
        // Its reply changes nothing: a refused upload is neither shown nor sent again.
        TestLog::postExtras(WifiRules::extrasBody(change.measured, serial, delegate ? delegate->ExamToken() : QString()));
        break;
    }
    case Kind::finished:
        StopSpinning();
        // A decided refresh judges the test. An undecided one records no answer only if the report
        // went unanswered during a test; otherwise only the spinner stops.
        if (change.decided)
            decide(change);
        else if (change.reportUnanswered && isTesting())
            ToolAnswer::recordNoAnswer(*this, QString::fromLatin1(WifiRefresh::Change::kReportTool));
        break;
    }
}

void NetworkViewController::decide(const WifiRefresh::Change &finished)
{
    // A refresh that ends after the test stopped (or outside a test) records nothing.
    if (!isTesting()) {
        log(QStringLiteral("WiFi refresh ended while not testing: no result recorded"), 1);
        return;
    }
    // A weak signal or no association fails before the host is looked at; only checkHost goes on
    // to reachability.
    switch (finished.verdict) {
    case WifiRules::Verdict::weakSignal:
        log(QStringLiteral("wifi.rssiValue: %1 < %2").arg(finished.rssi).arg(WifiRules::kSignalStrength, 0, 'f', 0), 2);
        m_hintLabel->setText(QStringLiteral("%1\n%2").arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_WIFI_WEAK_SIGNAL")), hintText()));
        FailButtonPressed();
        return;
    case WifiRules::Verdict::notAssociated:
        log(QStringLiteral("WiFi not associated (rssi %1): a host reached over another network does not count").arg(finished.rssi), 2);
        m_hintLabel->setText(QStringLiteral("%1\n%2").arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_WIFI_NOT_CONNECTED")), hintText()));
        FailButtonPressed();
        return;
    case WifiRules::Verdict::checkHost: break;
    }
    if (finished.hostReachable) {
        // Repeated refreshes do not press Done on a test that has already passed.
        if (!isTestPassed())
            DoneButtonPressed();
        return;
    }
    log(QStringLiteral("Connected to WiFi, but %1 is not reacheable").arg(m_website), 2);
    FailButtonPressed();
    // After the failure, a sheet repeats the hint.
    presentSheet(makeSheet(hintText(), QString(), {}), {});
}

void NetworkViewController::reloadTable()
{
    // The table is rebuilt from m_ssidArray. A name equal to the connected SSID gets the pass tag
    // and icon, the rest are "unchecked", and a null name is shown as "unknown".
    m_table->setRowCount(int(m_ssidArray.size()));
    const QIcon pass = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (int row = 0; row < m_ssidArray.size(); ++row) {
        const QString name = m_ssidArray.at(row);
        auto *item = new QTableWidgetItem(name.isNull() ? QStringLiteral("unknown") : name);
        item->setData(Qt::UserRole, name == m_connectedSSID ? QStringLiteral("pass") : QStringLiteral("unchecked"));
        if (name == m_connectedSSID)
            item->setIcon(pass);
        m_table->setItem(row, 0, item);
    }
}

void NetworkViewController::StartSpinning() { m_spinner->show(); }

void NetworkViewController::StopSpinning() { m_spinner->hide(); }
