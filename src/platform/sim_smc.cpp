#include "platform/smc.h"
#include "platform/sim_machine.h"
#include "platform/sim_smc_endpoint.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

// The time a real controller takes for an exchange, when asked for (TESSIV_SIM_SMC_EXCHANGE_US):
// a benchmark then sees what a key scan costs on a Mac.
std::chrono::microseconds exchangeTime()
{
    static const std::chrono::microseconds time(
        std::max(0, qEnvironmentVariableIntValue("TESSIV_SIM_SMC_EXCHANGE_US")));
    return time;
}

const sim::SimSmcKey *findKey(const MachineState &s, quint32 code)
{
    for (const auto &k : s.smcKeys)
        if (k.key == code)
            return &k;
    return nullptr;
}

std::optional<double> keyValue(const MachineState &s, const QString &key)
{
    const sim::SimSmcKey *k = findKey(s, sim::fourCC(key));
    return k ? sim::decodeSmc(k->type, k->bytes) : std::nullopt;
}

// A fan is forced while its mode key "F%dMd" is not 0 or its bit of the forced-fan mask "FS! " is
// set: it is then asked to run at its target "F%dTg", held within "F%dMn".."F%dMx". Nothing when
// the system drives it.
std::optional<double> forcedTarget(const MachineState &s, int fan)
{
    const QString prefix = QStringLiteral("F%1").arg(fan);
    const bool byMode = keyValue(s, prefix + QStringLiteral("Md")).value_or(0) != 0;
    const bool byMask = (quint32(keyValue(s, QStringLiteral("FS! ")).value_or(0)) >> fan) & 1u;
    const auto target = keyValue(s, prefix + QStringLiteral("Tg"));
    if (!(byMode || byMask) || !target)
        return std::nullopt;
    const double low = keyValue(s, prefix + QStringLiteral("Mn")).value_or(0);
    const double high = keyValue(s, prefix + QStringLiteral("Mx")).value_or(*target);
    return std::clamp(*target, low, std::max(low, high));
}

// The value of a key that moves: a temperature follows the load; a fan speed "F%dAc" follows the
// load, or runs at its target while forced. A fan is only as good as its profile says, forced or
// not: one without `load` (a dead or stuck fan, or a speed set by hand) keeps its bytes, and a weak
// one never turns faster than its `top`. Nothing for a key that keeps its bytes.
std::optional<double> liveValue(MachineState &s, const sim::SimSmcKey &k)
{
    if (!k.idle || !k.load)
        return std::nullopt;
    std::optional<double> value;
    if (const auto fan = sim::fanOfSpeedKey(sim::fourCCText(k.key)))
        value = forcedTarget(s, *fan);
    if (!value)
        value = *k.idle + (*k.load - *k.idle) * sim::loadLevel(s);
    if (k.top)
        value = std::min(*value, *k.top);
    return value;
}

QByteArray currentBytes(MachineState &s, const sim::SimSmcKey &k)
{
    if (k.key == smcFourCC("#KEY")) {
        QByteArray count(4, '\0');
        const auto n = quint32(s.smcKeys.size());
        for (int i = 0; i < 4; ++i)
            count[i] = char(n >> (8 * (3 - i)));
        return count.left(k.bytes.size());
    }
    if (const auto value = liveValue(s, k)) {
        if (const auto bytes = sim::encodeSmc(k.type, int(k.bytes.size()), *value))
            return *bytes;
    }
    return k.bytes;
}

// The "AppleSMC" service is found by a registry match, so a failing match of that class hides it.
bool present(const MachineState &s)
{
    return s.smcPresent && !s.failures.contains(QStringLiteral("registry.match:AppleSMC"));
}

class SimSmc final : public SmcUserClient
{
public:
    bool servicePresent() const override
    {
        return Machine::instance().with([](MachineState &s) { return present(s); });
    }

    IoReturn open(quint32 connectionType, SmcConnection &connection) override
    {
        sim::ensureSmcEndpoint();
        connection = 0;
        return Machine::instance().with([&](MachineState &s) {
            if (!present(s))
                return kIoReturnNotFound;
            if (s.failures.contains(QStringLiteral("smc.open")))
                return kIoReturnNotPrivileged;
            connection = nextConnection++;
            openConnections.insert(connection, connectionType);
            return kIoReturnSuccess;
        });
    }

    IoReturn close(SmcConnection connection) override
    {
        return Machine::instance().with([&](MachineState &) {
            return openConnections.remove(connection) ? kIoReturnSuccess : kIoReturnNotOpen;
        });
    }

    IoReturn callScalarMethod(SmcConnection connection, quint32 selector) override
    {
        return Machine::instance().with([&](MachineState &) {
            if (!openConnections.contains(connection))
                return kIoReturnNotOpen;
            return selector <= 1 ? kIoReturnSuccess : kIoReturnBadArgument;
        });
    }

    IoReturn callStructMethod(SmcConnection connection, quint32 selector, const SmcBlock &in,
                              SmcBlock &out) override
    {
        if (exchangeTime().count() > 0)
            std::this_thread::sleep_for(exchangeTime());
        return Machine::instance().with([&](MachineState &s) {
            if (!openConnections.contains(connection))
                return kIoReturnNotOpen;
            if (selector != 2)
                return kIoReturnBadArgument;
            if (s.failures.contains(QStringLiteral("smc.call")))
                return kIoReturnError;
            out = SmcBlock{};
            out.setU32(SmcBlock::kKey, in.u32(SmcBlock::kKey));
            if (const auto code = injectedResult(s)) {
                out.bytes[SmcBlock::kResult] = *code;
                return kIoReturnSuccess;
            }
            const quint8 command = in.bytes[SmcBlock::kCommand];
            if (command == SmcBlock::kCommandReadIndex) {
                const quint32 index = in.u32(SmcBlock::kIndex);
                if (index >= quint32(s.smcKeys.size())) {
                    out.bytes[SmcBlock::kResult] = SmcBlock::kResultKeyNotFound;
                    out.setU32(SmcBlock::kKey, 0);
                } else {
                    out.setU32(SmcBlock::kKey, s.smcKeys[int(index)].key);
                }
                return kIoReturnSuccess;
            }
            const sim::SimSmcKey *key = findKey(s, in.u32(SmcBlock::kKey));
            if (command != SmcBlock::kCommandReadKeyInfo && command != SmcBlock::kCommandReadBytes
                && command != SmcBlock::kCommandWriteBytes)
                return kIoReturnBadArgument;
            if (!key) {
                out.bytes[SmcBlock::kResult] = SmcBlock::kResultKeyNotFound;
                return kIoReturnSuccess;
            }
            if (command == SmcBlock::kCommandWriteBytes) {
                const quint32 size = in.u32(SmcBlock::kDataSize);
                if (size != quint32(key->bytes.size())) {
                    out.bytes[SmcBlock::kResult] = SmcBlock::kResultBadArgument;
                    return kIoReturnSuccess;
                }
                sim::SimSmcKey &written = s.smcKeys[int(key - s.smcKeys.constData())];
                written.bytes = QByteArray(reinterpret_cast<const char *>(in.bytes.data() + SmcBlock::kData), int(size));
                written.idle.reset(); // a value set by hand no longer follows the load
                written.load.reset();
                return kIoReturnSuccess;
            }
            const QByteArray bytes = currentBytes(s, *key);
            if (command == SmcBlock::kCommandReadKeyInfo) {
                out.setU32(SmcBlock::kDataSize, quint32(bytes.size()));
                out.setU32(SmcBlock::kDataType, key->type);
            } else {
                const int n = int(std::min<quint32>(quint32(bytes.size()), SmcBlock::kDataCapacity));
                std::copy_n(bytes.constData(), n, reinterpret_cast<char *>(out.bytes.data() + SmcBlock::kData));
            }
            return kIoReturnSuccess;
        });
    }

private:
    static std::optional<quint8> injectedResult(const MachineState &s)
    {
        for (const QString &f : s.failures) {
            if (f.startsWith(QLatin1String("smc.result:"))) {
                bool ok = false;
                const int code = f.mid(11).toInt(&ok);
                if (ok && code > 0 && code < 256)
                    return quint8(code);
            }
        }
        return s.smcFailResult;
    }

    QHash<SmcConnection, quint32> openConnections; // guarded by the machine's lock
    SmcConnection nextConnection = 0x2a03;
};

} // namespace

SmcUserClient &smc()
{
    static SimSmc instance;
    return instance;
}

} // namespace platform
