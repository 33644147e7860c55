/*
 * Runs one Bluetooth device inquiry per instance: the constructor empties the delegate's device
 * list, connects the inquiry's three reports to its own handlers and starts it. Each device found
 * is appended to the delegate's list by name and announced; start and completion are logged and
 * posted. stopInquirer stops and drops the inquiry, which also makes the destructor skip its own
 * stop. doMacTest prints the Wi-Fi interface's address and its two neighbours to stderr.
 */
#include "exams/ports/bluetooth_info.h"

#include "app/app_delegate.h"
#include "app/notification_center.h"
#include "platform/wifi.h"
#include "service/quenvo_log_sender.h"

#include <cstdio>

namespace {

void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

} // namespace

BluetoothInfo::BluetoothInfo(QObject *parent) : QObject(parent)
{
    // A fresh, existing list is what lets appendDevice add to it later.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setBluetoothDeviceList(QVariantList());
    m_inquirer = platform::makeBluetoothDeviceInquiry(this);
    connect(m_inquirer.get(), &platform::BluetoothDeviceInquiry::deviceInquiryStarted, this,
            &BluetoothInfo::deviceInquiryStarted);
    connect(m_inquirer.get(), &platform::BluetoothDeviceInquiry::deviceInquiryDeviceFound, this,
            &BluetoothInfo::deviceInquiryDeviceFound);
    connect(m_inquirer.get(), &platform::BluetoothDeviceInquiry::deviceInquiryComplete, this,
            &BluetoothInfo::deviceInquiryComplete);
    m_inquirer->setInquiryLength(kInquirySeconds);
    m_inquirer->start();
    // The print-out runs on every construction, after the inquiry is already started.
    doMacTest();
}

BluetoothInfo::~BluetoothInfo()
{
    // Going away ends the inquiry without its reports reaching anyone.
    if (m_inquirer) {
        m_inquirer->disconnect(this);
        m_inquirer->stop();
    }
}

void BluetoothInfo::stopInquirer()
{
    if (!m_inquirer)
        return;
    m_inquirer->stop();
    m_inquirer.reset();
}

QString BluetoothInfo::inquiryText() const
{
    // After stopInquirer the pointer is null, so the text shows address 0.
    return QStringLiteral("<IOBluetoothDeviceInquiry: 0x%1>")
        .arg(quintptr(m_inquirer.get()), 0, 16);
}

void BluetoothInfo::deviceInquiryStarted()
{
    log(QStringLiteral("deviceInquiryStarted: %1").arg(inquiryText()), 0);
    NotificationCenter::defaultCenter().post(QStringLiteral("deviceInquiryStarted"));
}

void BluetoothInfo::deviceInquiryDeviceFound(const platform::BluetoothDeviceInfo &device)
{
    // The name goes to the trace level only.
    const QString name = listName(device);
    log(QStringLiteral("deviceInquiryDeviceFound: %1").arg(name), 0);
    appendDevice(name);
}

void BluetoothInfo::deviceInquiryComplete()
{
    log(QStringLiteral("deviceInquiryComplete: %1").arg(inquiryText()), 0);
    // The last list update has no "deviceAdded" entry, so observers only refresh from it.
    NotificationCenter::defaultCenter().post(QStringLiteral("bluetoothArrayUpdated"));
    NotificationCenter::defaultCenter().post(QStringLiteral("deviceInquiryComplete"));
}

QString BluetoothInfo::listName(const platform::BluetoothDeviceInfo &device)
{
    // A device that gave no name is listed by its address.
    return device.name.value_or(device.address);
}

void BluetoothInfo::appendDevice(const QString &name)
{
    if (AppDelegate *delegate = AppDelegate::shared())
        if (auto list = delegate->bluetoothDeviceList()) {
            list->append(name);
            delegate->setBluetoothDeviceList(list);
        }
    NotificationCenter::defaultCenter().post(QStringLiteral("bluetoothArrayUpdated"),
                                             {{QStringLiteral("deviceAdded"), true}});
}

void BluetoothInfo::doMacTest()
{
    const auto wifi = platform::wifi().defaultInterface();
    // Only an interface named en0 with a known hardware address is printed.
    if (!wifi || wifi->interfaceName != QLatin1String("en0") || !wifi->hardwareAddress)
        return;
    const QStringList parts = wifi->hardwareAddress->split(QLatin1Char(':'));
    QList<int> bytes;
    for (const QString &part : parts) {
        bool ok = false;
        const int b = part.toInt(&ok, 16);
        // Parsing stops at the first part that is not hex, so such an address fails the six-byte
        // check below.
        if (!ok)
            break;
        bytes.append(b);
    }
    if (bytes.size() != 6) {
        std::fputs("ERROR - len is not 6", stderr);
        return;
    }
    // The last byte as it is, one less and one more, as integers (not wrapped).
    const char *titles[] = {">>>             WIFI MAC ADDRESS", ">>> IPHONE BLUETOOTH MAC ADDRESS",
                            ">>>   IPAD BLUETOOTH MAC ADDRESS"};
    const int offsets[] = {0, -1, 1};
    // For a last byte of 1a the three lines end in 1a, 19 and 1b; the first five bytes are the
    // same on each.
    for (int i = 0; i < 3; ++i)
        std::fprintf(stderr, "%s: %02x:%02x:%02x:%02x:%02x:%02x\n", titles[i], bytes[0], bytes[1], bytes[2],
                     bytes[3], bytes[4], bytes[5] + offsets[i]);
}
