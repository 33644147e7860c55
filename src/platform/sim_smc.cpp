#include "platform/smc.h"
#include "platform/sim_machine.h"

namespace platform {
namespace {

using sim::Machine;
using sim::MachineState;

QByteArray currentBytes(const MachineState &s, const sim::SimSmcKey &k)
{
    if (k.key == smcFourCC("#KEY")) {
        QByteArray count(4, '\0');
        const auto n = quint32(s.smcKeys.size());
        for (int i = 0; i < 4; ++i)
            count[i] = char(n >> (8 * (3 - i)));
        return count.left(k.bytes.size());
    }
    if (k.idle && k.load) {
        const double value = *k.idle + (*k.load - *k.idle) * s.cpuLoad;
        if (const auto bytes = sim::encodeSmc(k.type, int(k.bytes.size()), value))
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
            const sim::SimSmcKey *key = nullptr;
            for (const auto &k : std::as_const(s.smcKeys))
                if (k.key == in.u32(SmcBlock::kKey))
                    key = &k;
            if (command != SmcBlock::kCommandReadKeyInfo && command != SmcBlock::kCommandReadBytes)
                return kIoReturnBadArgument;
            if (!key) {
                out.bytes[SmcBlock::kResult] = SmcBlock::kResultKeyNotFound;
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
