/*
 * Runs the Bluetooth exam screen: starting a test may power the controller on, then creates a
 * BluetoothInfo whose inquiry feeds the delegate's device list. Notifications from that inquiry
 * refresh the table and the spinner, and a newly added device passes the test. On each timer tick
 * while testing, connected paired devices are appended too, which can pass the test before the
 * base countdown runs. Power that this screen turned on is turned off again when the test stops,
 * the screen disappears or the controller is destroyed.
 */
#include "exams/ports/bluetooth_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "exams/ports/bluetooth_info.h"
#include "platform/bluetooth.h"
#include "service/quenvo_log_sender.h"

#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

namespace {

void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

} // namespace

BluetoothViewController::BluetoothViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::bluetooth()->key(), ExamItem::bluetooth()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Bluetooth View Did Appear");
    cycle.doneLog = QStringLiteral("Bluetooth Done");
    cycle.failLog = QStringLiteral("Bluetooth Failed");
    // Both swipes show the neighbouring exam's page at once.
    cycle.swipeNextBy = MoveBy::tabMove;
    // The devices found decide; the countdown fails.
    setUsesVerdictButtons(false);

    m_hintLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BLUETOOTH_HINT")), this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setWordWrap(true);
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("SpinningIndicator"));
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(200);
    m_spinner->hide();
    m_table = new QTableWidget(0, 1, this);
    m_table->setObjectName(QStringLiteral("bluetoothTableView"));
    m_table->setHorizontalHeaderLabels(
        {CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BLUETOOTH_COLUMN_DETECTED"))});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    contentLayout()->addWidget(m_table, 1);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("bluetoothArrayUpdated"),
                       [this](const QVariantMap &userInfo) { updateBluetoothTable(userInfo); });
    center.addObserver(this, QStringLiteral("deviceInquiryStarted"), [this](const QVariantMap &) { StartSpinning(); });
    center.addObserver(this, QStringLiteral("deviceInquiryComplete"), [this](const QVariantMap &) { StopSpinning(); });
}

BluetoothViewController::~BluetoothViewController()
{
    // Observers go first so nothing posted while the inquiry is torn down reaches this
    // half-destroyed screen.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_bluetoothInfo.reset();
    restorePowerState();
}

void BluetoothViewController::viewWillAppear()
{
    // Names gathered before the screen was last shown never count.
    if (AppDelegate *delegate = AppDelegate::shared())
        if (delegate->bluetoothDeviceList())
            delegate->setBluetoothDeviceList(QVariantList());
    // Dropping the old inquiry disconnects it, so its late reports cannot refill the list just
    // cleared.
    m_bluetoothInfo.reset();
    StopSpinning();
    ExamScreenFrame::viewWillAppear();
    updateBluetoothTable();
}

void BluetoothViewController::viewWillDisappear()
{
    if (m_bluetoothInfo)
        m_bluetoothInfo->stopInquirer();
    ExamScreenFrame::viewWillDisappear();
    restorePowerState();
}

void BluetoothViewController::startButtonPressed()
{
    // Power is touched only when a test is about to start, not when the button stops a running
    // one.
    if (!isTesting()) {
        platform::BluetoothController &controller = platform::bluetoothController();
        if (controller.powerState() == false) {
            log(QStringLiteral("set IOBluetoothPreferenceGetControllerPowerState to 1"), 2);
            // The flag is set only when this call turned power on, so restorePowerState never
            // turns off power the user had on.
            if (controller.setPowerState(true))
                m_poweredOnByTest = true;
        }
    }
    ExamScreenFrame::startButtonPressed();
}

void BluetoothViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    m_hintLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_BLUETOOTH_HINT")));
    // Without power no inquiry runs; connected paired devices can still pass the test.
    if (platform::bluetoothController().powerState() == true) {
        // The old inquiry is destroyed, and disconnected, before the new one empties the list and
        // starts.
        m_bluetoothInfo.reset();
        m_bluetoothInfo = std::make_unique<BluetoothInfo>();
    }
    // Shows the list as it now stands, empty when a new inquiry was just made.
    updateBluetoothTable();
}

void BluetoothViewController::stopTesting()
{
    if (m_bluetoothInfo)
        m_bluetoothInfo->stopInquirer();
    ExamScreenFrame::stopTesting();
    restorePowerState();
}

void BluetoothViewController::restorePowerState()
{
    // Runs at most once per power-on, since the flag is cleared before trying.
    if (!m_poweredOnByTest)
        return;
    m_poweredOnByTest = false;
    // A failed power-off is logged at level 3, and the flag stays cleared, so it is not retried.
    if (platform::bluetoothController().setPowerState(false))
        log(QStringLiteral("set IOBluetoothPreferenceGetControllerPowerState back to 0"), 2);
    else
        log(QStringLiteral("IOBluetoothPreferenceSetControllerPowerState 0 failed"), 3);
}

void BluetoothViewController::timerFired()
{
    if (isTesting()) {
        // Each connected paired device, once per tick.
        for (const platform::BluetoothDeviceInfo &device : platform::bluetoothController().pairedDevices())
            if (device.connected)
                BluetoothInfo::appendDevice(BluetoothInfo::listName(device));
        // A device that passed the test ended it, and its countdown with it.
        if (!isTesting())
            return;
    }
    // Runs when not testing too, so the base frame's timer handling is only skipped when a device
    // just ended the test.
    ExamScreenFrame::timerFired();
}

void BluetoothViewController::updateBluetoothTable(const QVariantMap &userInfo)
{
    const AppDelegate *delegate = AppDelegate::shared();
    // Without a delegate or a list the table is emptied.
    const QVariantList names = delegate ? delegate->bluetoothDeviceList().value_or(QVariantList()) : QVariantList();
    // The table is rebuilt from the whole list each time, not patched row by row.
    m_table->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row)
        m_table->setItem(row, 0, new QTableWidgetItem(names.at(row).toString()));
    // A device newly added while the test runs passes it.
    if (userInfo.value(QStringLiteral("deviceAdded")).toBool() && isTesting() && !names.isEmpty())
        DoneButtonPressed();
}

void BluetoothViewController::StartSpinning()
{
    m_spinner->show();
}

void BluetoothViewController::StopSpinning()
{
    m_spinner->hide();
}
