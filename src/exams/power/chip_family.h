#pragma once
// The Apple-silicon chip family of the Mac, decided as the inventory decides the chip: the chip
// the processor name names as a whole word ("Apple M2 Pro" is M2, "M10" is no M1), else the chip of
// the model identifier (an M1 on early macOS 11 calls itself "Apple processor"). Only M1 to M4
// make a family here; a processor naming another chip (M5) has none.
#include <QString>

enum class ChipFamily { None, M1, M2, M3, M4 };

ChipFamily chipFamilyOf(const QString &processorName, const QString &modelID);
// Whether the processor is Apple's own ("Apple" in its name), whatever its chip.
bool isAppleProcessor(const QString &processorName);
