/*
 * Maps the chip generation found from the processor name and model identifier to a family, and
 * tells Apple processors apart by name.
 */
#include "exams/power/chip_family.h"

#include "probes/hardware_report.h"

ChipFamily chipFamilyOf(const QString &processorName, const QString &modelID)
{
    switch (DeviceFacts::chipGeneration(processorName, modelID)) {
    case 1:
        return ChipFamily::M1;
    case 2:
        return ChipFamily::M2;
    case 3:
        return ChipFamily::M3;
    case 4:
        return ChipFamily::M4;
    default:
        // Any other generation, unknown or above 4, has no family.
        return ChipFamily::None;
    }
}

bool isAppleProcessor(const QString &processorName)
{
    return processorName.contains(QLatin1String("Apple"));
}
