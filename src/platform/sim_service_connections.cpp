// The simulated Mac's keyboard backlight and light sensor and the services that read them. The
// backlight is one level (0..max) that the keyboard's brightness keys, the control panel and tests
// change. It shows through the readers the machine has: the ambient-light controller's user client
// (selector 1), the keyboard event driver's registry property "KeyboardBacklightBrightness" (when
// the profile gives it as a number), and, on Apple silicon, the display-services client. The
// Intel light sensor is read through the same user client (selector 0); on Apple silicon the
// display-services client answers "AggregatedLux".
#include "platform/service_connection.h"
#include "platform/sim_control.h"
#include "platform/sim_machine.h"

#include <algorithm>

namespace platform {
namespace {

using sim::MachineState;
using sim::onMachine;

constexpr quint32 kLmuSelectorLightSensor = 0;
constexpr quint32 kLmuSelectorKeyboardBacklight = 1;
const QString kBrightnessKey = QStringLiteral("KeyboardBacklightBrightness");

// Keeps the keyboard drivers' numeric property in step with the level.
void publishLevel(MachineState &s)
{
    for (sim::SimEntry &entry : s.entries)
        if (!entry.terminated && sim::conforms(s, entry.className, QStringLiteral("AppleHIDKeyboardEventDriverV2"))) {
            const QVariant value = entry.properties.value(kBrightnessKey);
            const int type = value.typeId();
            if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                || type == QMetaType::ULongLong || type == QMetaType::Double)
                entry.properties.insert(kBrightnessKey, qlonglong(s.keyboardBacklight.level));
        }
}

class SimServiceConnections final : public ServiceConnections
{
public:
    IoReturn open(EntryId service, quint32 type, ServiceConnection &connection) override
    {
        connection = 0;
        return onMachine([&](MachineState &s) {
            const auto it = s.entries.constFind(service);
            if (it == s.entries.cend() || it->terminated)
                return kIoReturnNoDevice;
            if (!sim::conforms(s, it->className, QStringLiteral("AppleLMUController")))
                return kIoReturnUnsupported;
            if (type != 0 || s.failures.contains(QStringLiteral("lmu.open")))
                return kIoReturnNotPrivileged;
            if (s.sensors.lightSensorOpenError != kIoReturnSuccess)
                return s.sensors.lightSensorOpenError;
            connection = s.nextConnection++;
            s.lmuConnections.insert(connection);
            return kIoReturnSuccess;
        });
    }
    IoReturn close(ServiceConnection connection) override
    {
        return onMachine([&](MachineState &s) {
            return s.lmuConnections.remove(connection) ? kIoReturnSuccess : kIoReturnNotOpen;
        });
    }
    IoReturn callScalarMethod(ServiceConnection connection, quint32 selector, const QList<quint64> &input,
                              QList<quint64> &output) override
    {
        return onMachine([&](MachineState &s) {
            if (!s.lmuConnections.contains(connection))
                return kIoReturnNotOpen;
            if (s.failures.contains(QStringLiteral("lmu.busy")))
                return kIoReturnBusy;
            if (s.failures.contains(QStringLiteral("lmu.read")))
                return kIoReturnError;
            if (selector == kLmuSelectorLightSensor && input.isEmpty() && !output.isEmpty()) {
                if (!s.sensors.lightSensorReads.isEmpty()) {
                    const IoReturn result = s.sensors.lightSensorReads.takeFirst();
                    if (result != kIoReturnSuccess)
                        return result;
                }
                output.fill(s.sensors.lightSensorRaw);
                return kIoReturnSuccess;
            }
            if (selector != kLmuSelectorKeyboardBacklight || input.size() != 1 || output.size() != 1)
                return kIoReturnBadArgument;
            output[0] = quint64(s.keyboardBacklight.level);
            return kIoReturnSuccess;
        });
    }
};

class SimDisplayServicesClient final : public DisplayServicesClient
{
public:
    QVariant copyPropertyForKey(const QString &key) override
    {
        return onMachine([&](MachineState &s) -> QVariant {
            if (s.displayServices.contains(key))
                return s.displayServices.value(key); // as the profile gives it (null: none)
            if (key == kBrightnessKey && s.keyboardBacklight.present)
                return double(s.keyboardBacklight.level) / double(std::max(1, s.keyboardBacklight.max));
            return {};
        });
    }
};

} // namespace

ServiceConnections &serviceConnections()
{
    static SimServiceConnections instance;
    return instance;
}

std::unique_ptr<DisplayServicesClient> makeDisplayServicesClient()
{
    if (!onMachine([](MachineState &s) { return s.hasDisplayServices; }))
        return nullptr;
    return std::make_unique<SimDisplayServicesClient>();
}

namespace sim {

void setKeyboardBacklightLevel(int level)
{
    onMachine([&](MachineState &s) {
        s.keyboardBacklight.level = std::clamp(level, 0, s.keyboardBacklight.max);
        publishLevel(s);
    });
}

int keyboardBacklightLevel()
{
    return onMachine([](MachineState &s) { return s.keyboardBacklight.level; });
}

int keyboardBacklightPercent()
{
    return onMachine([](MachineState &s) {
        return int(std::lround(100.0 * s.keyboardBacklight.level / std::max(1, s.keyboardBacklight.max)));
    });
}

bool pressKeyboardBrightnessKey(bool up)
{
    return onMachine([&](MachineState &s) {
        if (!s.keyboardBacklight.present)
            return false;
        const int step = up ? s.keyboardBacklight.step : -s.keyboardBacklight.step;
        s.keyboardBacklight.level = std::clamp(s.keyboardBacklight.level + step, 0, s.keyboardBacklight.max);
        publishLevel(s);
        return true;
    });
}

void setDisplayServicesProperty(const QString &key, const QVariant &value)
{
    onMachine([&](MachineState &s) {
        if (value.isValid())
            s.displayServices.insert(key, value);
        else
            s.displayServices.remove(key);
    });
}

} // namespace sim
} // namespace platform
