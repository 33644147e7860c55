/*
 * The Thunderbolt test screen: a four-column table shows the app delegate's Thunderbolt interface
 * records and is redrawn whenever "ThunderboltDeviceUpdated" is posted. Start, given at least one
 * record, begins the test and checks the registry's Thunderbolt IP ports at once, then once a
 * second on the timer; each tick clears the records, has GetSerialPortInfo refill them and checks
 * the ports again. A port with a link is remembered by its IOLocation, and the test is marked done
 * when the number remembered equals the number of records. Stopping the test stops the timer.
 */
#include "exams/ports/thunderbolt_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "platform/registry.h"
#include "probes/serial_port_info.h"
#include "service/quenvo_log_sender.h"

#include <QVBoxLayout>
#include <QHeaderView>
#include <QTableWidget>

namespace {

void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

// The record fields the table shows, by column, and the strings-table keys of their titles.
const char *const kColumns[] = {"interfaceType", "interfaceName", "macAddress", "connectStatus"};
const char *const kColumnTitles[] = {"LOCALIZE_EXAM_THUNDERBOLT_COLUMN_TYPE", "LOCALIZE_EXAM_THUNDERBOLT_COLUMN_NAME",
                                     "LOCALIZE_EXAM_THUNDERBOLT_COLUMN_ADDRESS",
                                     "LOCALIZE_EXAM_THUNDERBOLT_COLUMN_STATUS"};

// Without an app delegate there are no records, so the machine reads as having no Thunderbolt
// interface.
QVariantList interfaceRecords()
{
    const AppDelegate *d = AppDelegate::shared();
    return d ? d->ThunderboltdeviceArray() : QVariantList();
}

} // namespace

ThunderboltViewController::ThunderboltViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::thunderbolt()->key(), ExamItem::thunderbolt()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Thunderbolt View Did Appear");
    cycle.doneLog = QStringLiteral("Thunderbolt Done");
    cycle.failLog = QStringLiteral("Thunderbolt Failed");
    // The ports decide; the countdown fails.
    setUsesVerdictButtons(false);

    // The column count follows kColumns; kColumnTitles must match it in length and order, since
    // headers and cells are both filled by the same index.
    m_table = new QTableWidget(0, int(std::size(kColumns)), this);
    m_table->setObjectName(QStringLiteral("ThunderboltDeviceTableView"));
    QStringList headers;
    for (const char *title : kColumnTitles)
        headers.append(CustomUtil::langStr(QString::fromLatin1(title)));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contentLayout()->addWidget(m_table, 1);

    m_thunderboltInfo = new GetSerialPortInfo(this);
    m_updateTimer = new SeamTimer(this);
    connect(m_updateTimer, &SeamTimer::timeout, this, &ThunderboltViewController::updateThunderboltArray);
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("ThunderboltDeviceUpdated"),
                                                    [this](const QVariantMap &) { updateThunderboltTable(); });
    // The table is filled once here from whatever records exist, before any update is posted.
    updateThunderboltTable();
}

ThunderboltViewController::~ThunderboltViewController()
{
    // The observer lambda captures this, so it must be removed before the object is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool ThunderboltViewController::isRefreshing() const { return m_updateTimer->isActive(); }

void ThunderboltViewController::viewWillAppear()
{
    // Ports seen count until the screen is shown again.
    m_passedPortLocation.clear();
    ExamScreenFrame::viewWillAppear();
    updateThunderboltTable();
}

void ThunderboltViewController::startButtonPressed()
{
    // While a test runs, a press is left wholly to the frame's own handling.
    if (isTesting()) {
        ExamScreenFrame::startButtonPressed();
        return;
    }
    // The not-tested mark is set before deciding, so no earlier mark stands while the interfaces
    // are checked.
    recordMark(int(ExamItem::resultNotTested));
    if (!interfaceRecords().isEmpty()) {
        startTesting();
        // The first check runs at once and may already mark the test done, which is why the timer
        // starts only if the test is still running.
        getThunderboltPortInfo();
        if (isTesting())
            m_updateTimer->start(kRefreshIntervalMs);
        return;
    }
    // No Thunderbolt interface: not available, told on a sheet; no countdown runs.
    recordMark(int(ExamItem::resultNotAvailable));
    QMessageBox *sheet =
        makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_THUNDERBOLT_WARN_MESSAGE")), QString(), {});
    presentSheet(sheet, [this](int response) {
        // Only a response of 1000 hands the run over; any other response leaves the screen where
        // it is.
        if (response == 1000)
            handOver({MoveWhen::running, MoveBy::tabMove});
    });
}

void ThunderboltViewController::stopTesting()
{
    // The refresh stops first, so no later tick checks ports for a test that has ended.
    m_updateTimer->stop();
    ExamScreenFrame::stopTesting();
}

void ThunderboltViewController::updateThunderboltArray()
{
    // The records are cleared before the re-read, so the count compared below reflects only the
    // interfaces present now.
    if (AppDelegate *d = AppDelegate::shared())
        d->setThunderboltdeviceArray({});
    // The re-read refills the records and posts "ThunderboltDeviceUpdated" before it returns.
    m_thunderboltInfo->monitorThunderboltConnection();
    // The check follows the re-read, so it compares against the fresh count of records.
    getThunderboltPortInfo();
}

void ThunderboltViewController::getThunderboltPortInfo()
{
    const platform::Registry &registry = platform::registry();
    QList<platform::EntryId> ports;
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("AppleThunderboltIPPort")), ports)
        != platform::kIoReturnSuccess) {
        // The query failing finds no port; the program goes on.
        log(QStringLiteral("Failed to find AppleThunderboltIPPort."), 3);
        return;
    }
    for (const platform::EntryId port : ports) {
        const std::optional<QVariantMap> properties = registry.properties(port);
        if (!properties) {
            log(QStringLiteral("Failed to read the properties of AppleThunderboltIPPort %1.").arg(registry.name(port)), 3);
            continue;
        }
        // No link status is no link; 1 is a link that is down.
        const QVariant status = properties->value(QStringLiteral("IOLinkStatus"));
        if (!status.isValid() || status.toLongLong() == 1)
            continue;
        // A port without IOLocation reads as an empty string, so all such ports count together as
        // one.
        const QString location = properties->value(QStringLiteral("IOLocation")).toString();
        if (m_passedPortLocation.contains(location))
            continue;
        // With two interfaces: one tick sees port A linked, giving 1 of 2; a later tick skips A,
        // sees B linked, gives 2 of 2 and marks the test done.
        m_passedPortLocation.append(location);
        // The counts are compared only when a new port links.
        if (m_passedPortLocation.size() == interfaceRecords().size())
            DoneButtonPressed();
    }
}

void ThunderboltViewController::updateThunderboltTable()
{
    const QVariantList records = interfaceRecords();
    // Surplus rows from a longer earlier list are dropped; setItem replaces each cell's item.
    m_table->setRowCount(int(records.size()));
    for (int row = 0; row < records.size(); ++row) {
        const QVariantMap record = records.at(row).toMap();
        // A record missing a field shows an empty cell.
        for (int column = 0; column < int(std::size(kColumns)); ++column)
            m_table->setItem(row, column,
                             new QTableWidgetItem(record.value(QString::fromLatin1(kColumns[column])).toString()));
    }
}
