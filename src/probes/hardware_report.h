#pragma once
// Plain decoders behind the device-information object: the hardware report of the system
// profiler, the processor brand, memory-slot columns, the OS version text and the family name.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace DeviceFacts {

// "iMac" -> "iMac", "Macmini…" -> "Mac mini", "MacBookAir…" -> "MacBook Air",
// "MacBookPro…" -> "MacBook Pro", "MacPro…" -> "Mac Pro"; any other identifier unchanged.
QString modelFamilyName(const QString &modelID);

// The brand's words up to "CPU", without "(R)", "(TM)" and pieces that begin with a digit:
// "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz" -> "Intel Core i7".
QString parseBrandName(const QString &brand);

// Processor count and installed memory from "system_profiler SPHardwareDataType".
struct HardwareReport
{
    int cpuCount = 0; // "Number of Processors:"; 0 when the line is missing
    int memoryMB = 0; // "Memory:" in MB; 0 when missing or in another unit
};
HardwareReport parseHardwareReport(const QString &output);

// 1 to 5 for the first of "Apple M1" ... "Apple M5" the brand contains, else 0.
int chipGeneration(const QString &brand);

// One memory-slot column: the data as UTF-8 split at NUL characters, entries that are empty once
// trimmed removed. Data that is not valid UTF-8 gives no entries.
QStringList memorySlotColumn(const QByteArray &data);

// "13.4.1 (22F82)"; "unknown" when the major version is below 1.
QString osVersionText(int major, int minor, int patch, const QString &build);

// The clock in GHz as text: the frequency taken as a single-precision number over 1e9, written
// with up to seven significant digits ("2.6"; "-1e-09" for a missing frequency of -1).
QString processorSpeedText(std::int64_t hertz);

} // namespace DeviceFacts
