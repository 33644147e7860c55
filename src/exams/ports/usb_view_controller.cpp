/*
 * The USB port test screen: the app delegate's USB device records appear in a table that can be
 * sorted by clicking its headers, and UsbPortRules counts the root ports the devices arrive
 * through. On appearing, the screen clears the records, works out the model's port count from the
 * MacBook info and from whether the program runs from a USB disk, and subscribes to
 * "USBdeviceUpdated". Start clears the records, resets the tally and leads the operator through a
 * remove sheet and then an insert sheet. Each device update reloads the table, resets the
 * countdown to 15 seconds and, while the result is still not tested, lets the tally decide whether
 * to ask for another port, pass, or warn of a port used again. If the port count is not testable,
 * the exam is marked not available at once.
 */
#include "exams/ports/usb_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace {

void log(const QString &text, uint level) { QuenvoLogSender::sharedInstance().addLog(text, level); }

QString usbText(const char *key) { return CustomUtil::langStr(QString::fromLatin1(key)); }

// The count an evaluation and the sheets' buttons set: fixed, whatever the start second is.
constexpr int kSecondsAfterDeviceUpdate = 15;

// The record field each column shows.
const QHash<QString, QString> &fieldOfColumn()
{
    // A column name missing here gives an empty field name, so its cells stay blank and sorting by
    // it compares empty strings.
    static const QHash<QString, QString> fields{
        {QStringLiteral("DeviceName"), QStringLiteral("deviceName")},
        {QStringLiteral("ProductID"), QStringLiteral("productID")},
        {QStringLiteral("PortNum"), QStringLiteral("portNum")},
        {QStringLiteral("LocationID"), QStringLiteral("locationID")},
        {QStringLiteral("BuiltIn"), QStringLiteral("builtIn")},
    };
    return fields;
}

QVariantList deviceArray()
{
    AppDelegate *delegate = AppDelegate::shared();
    return delegate ? delegate->USBdeviceArray() : QVariantList();
}

// Without an app delegate nothing is stored, and deviceArray keeps reading empty.
void setDeviceArray(const QVariantList &devices)
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setUSBdeviceArray(devices);
}

// For example {"a", "b"} gives "(a, b)", and an empty list gives "()".
QString listText(const QStringList &items) { return QStringLiteral("(%1)").arg(items.join(QStringLiteral(", "))); }

} // namespace

const QStringList &UsbViewController::columnIdentifiers()
{
    // This order sets the table's columns and must match the order of the header labels given in
    // the constructor.
    static const QStringList columns{QStringLiteral("DeviceName"), QStringLiteral("ProductID"),
                                     QStringLiteral("PortNum"), QStringLiteral("LocationID"),
                                     QStringLiteral("BuiltIn")};
    return columns;
}

UsbViewController::UsbViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::usb()->key(), ExamItem::usb()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("USB View Did Appear");
    cycle.doneLog = QStringLiteral("USB Done");
    cycle.failLog = QStringLiteral("USB Failed");
    cycle.notAvailableLog = QStringLiteral("USB Not Available");
    // The sheets tell the operator what to do with the ports while the test runs: once it has
    // ended (passed, failed, stopped) they no longer apply and go with it. A message shown after
    // the end (no port count) stays.
    cycle.stopEndsSheet = true;

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);

    m_table = new QTableWidget(0, int(columnIdentifiers().size()), this);
    m_table->setObjectName(QStringLiteral("USBdeviceTableView"));
    m_table->setHorizontalHeaderLabels({CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_USB_COLUMN_DEVICE_NAME")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_USB_COLUMN_PRODUCT_ID")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_USB_COLUMN_PORT")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_USB_COLUMN_LOCATION_ID")),
                                        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_USB_COLUMN_BUILT_IN"))});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // Each click flips a single order shared by all columns, so clicking a new column carries on
    // from the last direction rather than starting ascending.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        // Sorting rewrites the delegate's records, so later reloads and tally looks see the sorted
        // order.
        sortByColumn(column, m_sortOrder);
    });

    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_table, 1);
}

void UsbViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    setDeviceArray({});
    // Relabels the first header once the frame's objects exist; the column check guards the header
    // item lookup.
    if (m_table->columnCount() >= 4)
        m_table->horizontalHeaderItem(0)->setText(usbText("LOCALIZE_EXAM_USB_COLUMN_DEVICE_NAME"));
}

void UsbViewController::viewWillAppear()
{
    ExamScreenFrame::viewWillAppear();
    // Devices left over from before are dropped, so they are neither shown nor counted.
    setDeviceArray({});
    reloadTable();

    AppDelegate *delegate = AppDelegate::shared();
    const bool fromUsbDisk = delegate && delegate->isInUSB();
    // With no delegate the info is empty, neither key is given, known stays false, and
    // startTesting reports the exam as not available.
    m_portCount = UsbPortRules::portCount(delegate ? delegate->MacBookInfoDict() : QVariantMap(), fromUsbDisk);
    m_hintLabel->setText(portCountText());
    if (fromUsbDisk)
        log(QStringLiteral("Tessiv in USB"), 1);
    log(QStringLiteral("USB port count = %1").arg(m_portCount.toSee), 1);

    // Removing before adding keeps a single observer however often the screen appears, so one
    // update is never handled twice.
    NotificationCenter::defaultCenter().removeObserver(this, QStringLiteral("USBdeviceUpdated"));
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("USBdeviceUpdated"),
                                                    [this](const QVariantMap &) { updateUsbTable(); });
}

void UsbViewController::prepareForTest()
{
    // After the auto run's observation, which may have started the test already.
    m_tally.reset();
}

void UsbViewController::viewWillDisappear()
{
    // Device updates are not handled while the screen is hidden.
    NotificationCenter::defaultCenter().removeObserver(this, QStringLiteral("USBdeviceUpdated"));
    ExamScreenFrame::viewWillDisappear();
}

void UsbViewController::startTesting()
{
    // The records are cleared before the test starts, so the first look counts only devices
    // plugged in after Start.
    setDeviceArray({});
    reloadTable();
    ExamScreenFrame::startTesting();
    // The reset follows the frame's start, so ports counted in an earlier run are dropped on every
    // path into the test.
    m_tally.reset();
    m_hintLabel->setText(portCountText());
    if (!m_portCount.testable()) {
        // Without the model's ports nothing can be counted against them.
        log(QStringLiteral("USB port count unknown or not positive: %1").arg(m_portCount.toSee), 2);
        if (!m_portCount.badCounts.isEmpty())
            log(QStringLiteral("USB port count not a whole number 0..1000: %1")
                    .arg(m_portCount.badCounts.join(QStringLiteral(", "))), 2);
        // Made afresh from its parts, so that the message stands once however often Start is pressed.
        m_hintLabel->setText(portCountText() + QLatin1Char('\n') + usbText("LOCALIZE_EXAM_USB_NO_PORT_COUNT"));
        NotAvailableButtonPressed();
        showSheet("LOCALIZE_EXAM_USB_NO_PORT_COUNT");
        return;
    }
    // The countdown is set and the next step taken only for response 1000; any other response ends
    // the chain, and the countdown keeps running from its current value.
    showSheet("LOCALIZE_EXAM_USB_WARN_MESSAGE_REMOVE", [this](int response) {
        if (response != 1000)
            return;
        setCurrentCountDownTime(kSecondsAfterDeviceUpdate);
        showSheet("LOCALIZE_EXAM_USB_WARN_MESSAGE_INSERT", [this](int answer) {
            if (answer != 1000)
                return;
            setCurrentCountDownTime(kSecondsAfterDeviceUpdate);
            // Devices already present when the insert sheet is confirmed are looked at now instead
            // of waiting for the next update.
            updateUsbTable();
        });
    });
}

QString UsbViewController::portCountText() const
{
    QString text = QStringLiteral("%1: %2     %3: %4")
                       .arg(usbText("LOCALIZE_EXAM_USB_TYPE_A"))
                       .arg(m_portCount.typeA)
                       .arg(usbText("LOCALIZE_EXAM_USB_TYPE_C"))
                       .arg(m_portCount.typeC);
    // How far the test has come, in ports.
    if (m_portCount.testable())
        text += QLatin1Char('\n')
            + usbText("LOCALIZE_EXAM_USB_PORTS_TESTED").arg(m_tally.countedPorts().size()).arg(m_portCount.toSee);
    return text;
}

void UsbViewController::showSheet(const QString &messageKey, std::function<void(int)> completion)
{
    presentSheet(makeSheet(CustomUtil::langStr(messageKey), QString(), {}), std::move(completion));
}

void UsbViewController::updateUsbTable()
{
    reloadTable();
    // Any attached sheet is closed on each device change; the steps below may show a new one.
    endAttachedSheet();
    // Outside a test, an update only refreshes the table.
    if (!isTesting())
        return;
    // The countdown is reset on every update during a test, before the result check, so it
    // restarts even after a result is set.
    setCurrentCountDownTime(kSecondsAfterDeviceUpdate);
    // Once a result is set, further updates add nothing to the tally.
    if (examResult() != int(ExamItem::resultNotTested))
        return;

    // With 3 ports to see and non-built-in devices at 0x14100000 and 0x14200000, the count is 2,
    // so the outcome is anotherPort. A later update with the same devices leaves the count at 2,
    // so the outcome is nothing and repeatWarning is set.
    const UsbPortRules::Tally::Look look = m_tally.look(deviceArray(), m_portCount.toSee);
    m_hintLabel->setText(portCountText());
    for (const QString &port : look.newPorts)
        log(QStringLiteral("New USB locationID: %1").arg(port), 1);
    log(QStringLiteral("locationIdArray: %1").arg(listText(m_tally.countedPorts())), 1);
    const QString countLine = QStringLiteral("locationIdArray.count: %1, PortCount = %2")
                                  .arg(m_tally.countedPorts().size())
                                  .arg(m_portCount.toSee);
    if (look.outcome == UsbPortRules::Tally::Outcome::anotherPort) {
        log(countLine, 1);
        showSheet("LOCALIZE_EXAM_USB_WARN_MESSAGE_ANOTHER");
    } else if (look.outcome == UsbPortRules::Tally::Outcome::allPortsSeen) {
        log(countLine, 1);
        DoneButtonPressed();
    }
    // The isTesting check keeps the warning from showing once the test has ended by this point.
    if (look.repeatWarning && isTesting()) {
        log(QStringLiteral("USB Repeat Warning"), 2);
        showSheet("LOCALIZE_EXAM_USB_WARN_MESSAGE_ANOTHER_CHECK");
    }
}

void UsbViewController::reloadTable()
{
    const QVariantList devices = deviceArray();
    QStringList descriptions;
    for (const QVariant &device : devices) {
        const QVariantMap record = device.toMap();
        descriptions.append(QStringLiteral("%1 at %2").arg(record.value(QStringLiteral("deviceName")).toString(),
                                                            record.value(QStringLiteral("locationID")).toString()));
    }
    // Every reload logs the full device list, including reloads that happen outside a test.
    log(QStringLiteral("deviceArray: %1").arg(listText(descriptions)), 1);
    m_table->setRowCount(int(devices.size()));
    for (int row = 0; row < devices.size(); ++row) {
        const QVariantMap record = devices.at(row).toMap();
        for (int column = 0; column < columnIdentifiers().size(); ++column) {
            const QString field = fieldOfColumn().value(columnIdentifiers().at(column));
            QString text = record.value(field).toString();
            // Any value other than "YES", including a missing one, shows as No.
            if (field == QLatin1String("builtIn"))
                text = usbText(text == QLatin1String("YES") ? "LOCALIZE_COMMON_YES" : "LOCALIZE_COMMON_NO");
            m_table->setItem(row, column, new QTableWidgetItem(text));
        }
    }
}

void UsbViewController::sortByColumn(int column, Qt::SortOrder order)
{
    // A column outside the table is ignored.
    if (column < 0 || column >= columnIdentifiers().size())
        return;
    const QString field = fieldOfColumn().value(columnIdentifiers().at(column));
    QVariantList devices = deviceArray();
    // Values are compared as text, not as numbers, and the stable sort keeps records with equal
    // keys in their earlier order.
    std::stable_sort(devices.begin(), devices.end(), [&](const QVariant &a, const QVariant &b) {
        const int order3 = QString::localeAwareCompare(a.toMap().value(field).toString(),
                                                       b.toMap().value(field).toString());
        // Descending uses a positive result rather than negating the ascending test, so equal keys
        // never compare as less.
        return order == Qt::AscendingOrder ? order3 < 0 : order3 > 0;
    });
    setDeviceArray(devices);
    m_table->horizontalHeader()->setSortIndicator(column, order);
    reloadTable();
}
