// Bluetooth of the simulated Mac: the controller (power and paired devices), device inquiries,
// the profile's "bluetooth" section and their control.
#include "platform/bluetooth.h"
#include "platform/sim_machine.h"
#include "platform/sim_profile_reader.h"
#include "platform/sim_sensors_control.h"
#include "platform/sim_sensors_state.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace platform::sim {
namespace {

// A "connected" that is there (null included) must be true or false.
BluetoothDeviceInfo deviceAt(const Reader &r)
{
    // The address is read with text(), the name with optionalText(). "connected" keeps its default
    // when absent; any non-boolean value, null included, throws a ProfileFieldError naming the
    // field.
    BluetoothDeviceInfo d;
    d.name = r.optionalText(QStringLiteral("name"));
    d.address = r.text(QStringLiteral("address"));
    if (r.map().contains(QStringLiteral("connected"))) {
        if (r.raw(QStringLiteral("connected")).typeId() != QMetaType::Bool)
            throw ProfileFieldError{r.field(QStringLiteral("connected")) + QStringLiteral(": not true or false")};
        d.connected = r.raw(QStringLiteral("connected")).toBool();
    }
    return d;
}

// Read on each start(): when set, an inquiry schedules no timers, learns of devices only through
// bluetoothDeviceAnswers, and runs until stop(). A change affects only inquiries started later.
std::atomic<bool> g_pacedByHand{false};

class SimInquiry;
// Inquiries between start and finish. QPointer makes a destroyed inquiry read as null, and the
// destructor also removes it.
QList<QPointer<SimInquiry>> &runningInquiries()
{
    static QList<QPointer<SimInquiry>> list;
    return list;
}

class SimInquiry final : public BluetoothDeviceInquiry
{
public:
    using BluetoothDeviceInquiry::BluetoothDeviceInquiry;
    ~SimInquiry() override { runningInquiries().removeAll(this); }

    // Lengths below one second become one second.
    void setInquiryLength(int seconds) override { m_length = std::max(1, seconds); }

    IoReturn start() override
    {
        // Busy while running; "not open" when the power state is unknown or off.
        if (m_running)
            return kIoReturnBusy;
        const auto power = Machine::instance().with([](MachineState &s) { return s.bluetoothPower; });
        if (!power || !*power)
            return kIoReturnNotOpen;
        m_running = true;
        // m_run counts starts. Each queued call and timer captures the run it belongs to and stays
        // silent once that run has finished or a new one has begun. After a stop and restart,
        // timers of run 1 do nothing in run 2.
        ++m_run;
        runningInquiries().append(this);
        const int run = m_run;
        // Queued, so the started signal arrives after start() has returned.
        QMetaObject::invokeMethod(this, [this, run] {
            if (m_running && m_run == run)
                emit deviceInquiryStarted();
        }, Qt::QueuedConnection);
        if (!g_pacedByHand) {
            const QList<SimInquiryDevice> devices = onSensors([](SimSensors &s) { return s.inquiryDevices; });
            // Only devices answering before the inquiry's length are found; one at 10 s in a 10 s
            // inquiry never is. The timers have this as their context, so none fires after it is
            // destroyed.
            for (const SimInquiryDevice &d : devices)
                if (d.seconds < m_length)
                    QTimer::singleShot(int(d.seconds * 1000), this, [this, run, device = d.device] {
                        if (m_running && m_run == run)
                            found(device);
                    });
            QTimer::singleShot(m_length * 1000, this, [this, run] {
                if (m_running && m_run == run)
                    finish(false);
            });
        }
        return kIoReturnSuccess;
    }

    IoReturn stop() override
    {
        if (m_running)
            finish(true);
        return kIoReturnSuccess;
    }

    void found(const BluetoothDeviceInfo &device) { emit deviceInquiryDeviceFound(device); }

    void finish(bool aborted)
    {
        m_running = false;
        runningInquiries().removeAll(this);
        // Always reports success; aborted is true only when stop() ended the run.
        emit deviceInquiryComplete(kIoReturnSuccess, aborted);
    }

private:
    int m_length = 10;
    int m_run = 0;
    bool m_running = false;
};

class SimBluetooth final : public BluetoothController
{
public:
    std::optional<bool> powerState() const override
    {
        return onMachine([](auto &s) { return s.bluetoothPower; });
    }
    bool setPowerState(bool on) override
    {
        return onMachine([&](auto &s) {
            // Fails, leaving the state unchanged, when no power state is known or the failure
            // "bluetooth.setPower" is injected.
            if (!s.bluetoothPower || s.failures.contains(QStringLiteral("bluetooth.setPower")))
                return false;
            s.bluetoothPower = on;
            return true;
        });
    }
    QList<BluetoothDeviceInfo> pairedDevices() const override
    {
        return onMachine([](auto &s) { return s.sensors.pairedDevices; });
    }
};

} // namespace

// A missing or non-map "bluetooth" section leaves the sensors untouched. Paired devices are
// appended. In-range devices answer after "seconds", 1.0 by default; a negative value throws.
// Paths such as "bluetooth.inRange[2]" name the element in errors.
void buildBluetooth(const QVariantMap &document, SimSensors &sensors)
{
    const QVariant bt = document.value(QStringLiteral("bluetooth"));
    if (bt.typeId() != QMetaType::QVariantMap)
        return;
    const Reader r(bt.toMap(), QStringLiteral("bluetooth"));
    const QVariantList paired = r.list(QStringLiteral("paired"));
    for (int i = 0; i < paired.size(); ++i)
        sensors.pairedDevices.append(
            deviceAt(Reader::element(paired[i], QStringLiteral("bluetooth.paired[%1]").arg(i))));
    const QVariantList inRange = r.list(QStringLiteral("inRange"));
    for (int i = 0; i < inRange.size(); ++i) {
        const Reader d = Reader::element(inRange[i], QStringLiteral("bluetooth.inRange[%1]").arg(i));
        const double seconds = d.number(QStringLiteral("seconds"), 1.0);
        if (seconds < 0)
            throw ProfileFieldError{d.field(QStringLiteral("seconds")) + QStringLiteral(": negative")};
        sensors.inquiryDevices.append({deviceAt(d), seconds});
    }
}

// ---- Control ----

void setBluetoothInquiryPacedByHand(bool byHand) { g_pacedByHand = byHand; }

void bluetoothDeviceAnswers(const BluetoothDeviceInfo &device)
{
    // Iterates a copy, so a handler that stops an inquiry, and so removes it from the list, does
    // not change the list being walked.
    const auto running = runningInquiries();
    for (const QPointer<SimInquiry> &inquiry : running)
        if (inquiry)
            inquiry->found(device);
}

int runningBluetoothInquiries() { return int(runningInquiries().size()); }

void setPairedBluetoothDevices(const QList<BluetoothDeviceInfo> &devices)
{
    onSensors([&](SimSensors &s) { s.pairedDevices = devices; });
}

} // namespace platform::sim

namespace platform {

std::unique_ptr<BluetoothDeviceInquiry> makeBluetoothDeviceInquiry(QObject *parent)
{
    return std::make_unique<sim::SimInquiry>(parent);
}

BluetoothController &bluetoothController()
{
    static sim::SimBluetooth instance;
    return instance;
}

} // namespace platform
