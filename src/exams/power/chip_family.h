#pragma once
// The Apple-silicon chip family named in a processor name ("Apple M2 Pro" is M2). Chip names are
// matched as whole words, so "M10" is no M1; the first of M1, M2, M3, M4 found wins.
#include <QString>

enum class ChipFamily { None, M1, M2, M3, M4 };

ChipFamily chipFamilyOfProcessor(const QString &processorName);
// Whether the processor is Apple's own ("Apple" in its name), whatever its chip.
bool isAppleProcessor(const QString &processorName);
