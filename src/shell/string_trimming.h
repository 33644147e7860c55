#pragma once
// Trimming of texts read from the hardware (memory-slot columns, camera vendor and product numbers).
#include <QString>

namespace NSStringCategory {

// The text without the white space (spaces, tabs and the other space separators) at both ends.
// Line breaks are kept. A null text gives a null text.
QString trimAllSpaces(const QString &text);

} // namespace NSStringCategory
