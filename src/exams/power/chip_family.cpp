#include "exams/power/chip_family.h"

#include <QRegularExpression>

ChipFamily chipFamilyOfProcessor(const QString &processorName)
{
    static const ChipFamily families[] = {ChipFamily::M1, ChipFamily::M2, ChipFamily::M3, ChipFamily::M4};
    for (int n = 1; n <= 4; ++n) {
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])M%1(?![A-Za-z0-9])").arg(n));
        if (word.match(processorName).hasMatch())
            return families[n - 1];
    }
    return ChipFamily::None;
}

bool isAppleProcessor(const QString &processorName)
{
    return processorName.contains(QLatin1String("Apple"));
}
