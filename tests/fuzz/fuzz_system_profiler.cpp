// The outputs of system_profiler the program reads: the hardware overview (text), the graphics
// and displays report (JSON), the Bluetooth report (JSON), memory sizes, memory slot columns,
// processor brands and model identifiers, processor frequencies and the scaled resolutions of the
// display registry.
#include "app/launch_sequence.h"
#include "fuzz_input.h"
#include "probes/graphics_report.h"
#include "probes/hardware_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray bytes = input.rest();
    const QString text = QString::fromUtf8(bytes);
    switch (which % 7) {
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
        (void)DeviceFacts::memoryTextMB(text);
        break;
    case 3:
        (void)DeviceFacts::memorySlotColumn(bytes);
        break;
    case 4:
        (void)DeviceFacts::parseBrandName(text);
        (void)DeviceFacts::chipGeneration(text);
        (void)DeviceFacts::modelFamilyName(text);
        (void)DeviceFacts::chipGenerationOfModel(text);
        if (bytes.size() >= 8) {
            FuzzInput number(reinterpret_cast<const std::uint8_t *>(bytes.constData()), 8);
            (void)DeviceFacts::processorSpeedText(std::int64_t(number.integer(8)));
        }
        break;
    case 5:
        (void)GraphicsFacts::decodeScaleResolution(bytes);
        break;
    case 6:
        (void)LaunchSequence::bluetoothFromProfilerOutput(text);
        break;
    }
    return 0;
}
