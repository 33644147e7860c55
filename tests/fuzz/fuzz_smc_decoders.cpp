// The SMC decoders over any data type and any bytes a controller may hand back, the fan and
// temperature readers' decoders, the key packing, and the battery's packed manufacture date.
#include "fuzz_input.h"
#include "probes/battery_report.h"
#include "probes/smc_interface.h"
#include "probes/smc_sensors.h"
#include "probes/smc_temperatures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray type = input.bytes(4);
    const QByteArray bytes = input.rest();
    const QString typeText = QString::fromLatin1(type);
    switch (which % 5) {
    case 0:
        (void)smcDecodeValue(smcKeyFromString(typeText), bytes);
        (void)smcUintValue(bytes);
        (void)smcFpe2Truncated(bytes);
        (void)smcFpe2(bytes);
        (void)smcSp78(bytes);
        (void)smcFlt(bytes);
        break;
    case 1:
        (void)smcTemperatureFromBytes(typeText, bytes);
        (void)smcFanSpeedFromBytes(typeText, bytes);
        break;
    case 2:
        (void)fanNameFromIdKey(int(which >> 3), which & 0x80, bytes);
        break;
    case 3: {
        (void)smcStringFromKey(smcKeyFromString(QString::fromUtf8(bytes)));
        (void)SMCSensors::c4StringMatchesPattern(type, bytes);
        // A controller's key listing, four characters a key.
        QStringList keys;
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
            keys.append(QString::fromLatin1(bytes.mid(i, 4)));
        (void)SMCSensors::buildKeyCache(keys);
        break;
    }
    case 4: {
        FuzzInput number(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        (void)decodePackedManufactureDate(qint64(number.integer(8)));
        break;
    }
    }
    return 0;
}
