#pragma once
// Plain decoders behind the device-information object: the hardware report of the system
// profiler, the processor brand, memory-slot columns, the OS version text and the family name.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace DeviceFacts {

// "iMac" -> "iMac", "Macmini…" -> "Mac mini", "MacBookAir…" -> "MacBook Air",
// "MacBookPro…" -> "MacBook Pro", "MacPro…" -> "Mac Pro"; any other identifier unchanged.
QString modelFamilyName(const QString &modelID);

// The brand's words up to "CPU", without "(R)", "(TM)" and pieces that begin with a digit:
// "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz" -> "Intel Core i7".
QString parseBrandName(const QString &brand);

// A memory size in MB: "1536 MB" -> 1536, "4 GB" -> 4096; nothing for a text in another unit;
// 0 (unknown) when the amount is no number or more than an int holds in MB.
std::optional<int> memoryTextMB(const QString &text);

// Processor count and installed memory from "system_profiler SPHardwareDataType".
struct HardwareReport
{
    int cpuCount = 0; // "Number of Processors:"; 0 when the line is missing
    int memoryMB = 0; // "Memory:" in MB; 0 when missing, in another unit or out of range
};
HardwareReport parseHardwareReport(const QString &output);

// 1 to 5 for the first of M1 ... M5 the brand names as a whole word ("Apple M1 Pro" -> 1; "Apple
// M10" names none), else 0.
int chipGeneration(const QString &brand);
// The chip generation of an Apple-silicon model identifier ("Macmini9,1" -> 1, "Mac14,2" -> 2),
// for brands that name no chip (early macOS 11 reports "Apple processor"); 0 for any other.
int chipGenerationOfModel(const QString &modelID);
// The Mac's chip generation, as the inventory and the exams decide it: the chip the brand names,
// else the one of the model identifier; 0 for a processor that is no Apple chip.
int chipGeneration(const QString &brand, const QString &modelID);

// One memory-slot column: the data as UTF-8 split at NUL characters, entries that are empty once
// trimmed removed. Data that is not valid UTF-8 gives no entries.
QStringList memorySlotColumn(const QByteArray &data);

// "13.4.1 (22F82)"; "unknown" when the major version is below 1.
QString osVersionText(int major, int minor, int patch, const QString &build);

// The clock in GHz as text: the frequency taken as a single-precision number over 1e9, written
// with up to seven significant digits ("2.6"); "" when the frequency is unknown (not above 0, as
// on Apple silicon, which has no such value).
QString processorSpeedText(std::int64_t hertz);

} // namespace DeviceFacts
