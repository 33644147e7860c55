// What the disk probes read from outside: diskutil info output, the SMART status lines of
// system_profiler, disk product names with the volume's capacity text, SMART data pages and the
// BSD names handed to diskutil.
#include "fuzz_input.h"
#include "probes/disk_info.h"
#include "probes/disk_smart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray bytes = input.rest();
    const QString text = QString::fromUtf8(bytes);
    switch (which % 5) {
    case 0: {
        const std::optional<double> gb = diskUtilityCapacityFromOutput(text, which & 0x80);
        if (gb && !(*gb >= 0))
            __builtin_trap(); // a size is never negative or not a number
        const std::optional<qint64> count = diskUtilityByteCount(text, which & 0x80);
        if (count)
            (void)byteCountFileStyle(*count);
        break;
    }
    case 1:
        (void)smartSupportedFromStatusLines(smartStatusLines(text));
        break;
    case 2: {
        const qsizetype cut = text.indexOf(QLatin1Char('\n'));
        (void)marketingCapacity(text.left(cut), cut < 0 ? QString() : text.mid(cut + 1));
        break;
    }
    case 3:
        (void)ataSelfTestStatusText(bytes);
        (void)nvmeStatusText(bytes);
        break;
    case 4:
        if (isValidDiskDeviceName(text)) {
            for (const QChar c : text)
                if (!c.isLetterOrNumber() || c.unicode() > 0x7f)
                    __builtin_trap(); // nothing that could reach a shell or another path
        }
        break;
    }
    return 0;
}
