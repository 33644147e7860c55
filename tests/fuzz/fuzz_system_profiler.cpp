// The outputs of system_profiler the program reads: the hardware overview (text), the graphics
// and displays report (JSON), memory sizes, memory slot columns, processor brands and the scaled
// resolutions of the display registry.
#include "fuzz_input.h"
#include "probes/graphics_report.h"
#include "probes/hardware_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray bytes = input.rest();
    const QString text = QString::fromUtf8(bytes);
    switch (which % 6) {
    case 0: {
        const DeviceFacts::HardwareReport report = DeviceFacts::parseHardwareReport(text);
        (void)report;
        break;
    }
    case 1:
        (void)GraphicsFacts::parseGpuReport(bytes, which & 0x80, int(which & 0x40) * 1024);
        (void)GraphicsFacts::displaysOfFirstGpu(bytes);
        break;
    case 2:
        (void)GraphicsFacts::memoryTextMB(text);
        break;
    case 3:
        (void)DeviceFacts::memorySlotColumn(bytes);
        break;
    case 4:
        (void)DeviceFacts::parseBrandName(text);
        (void)DeviceFacts::chipGeneration(text);
        (void)DeviceFacts::modelFamilyName(text);
        break;
    case 5:
        (void)GraphicsFacts::decodeScaleResolution(bytes);
        break;
    }
    return 0;
}
