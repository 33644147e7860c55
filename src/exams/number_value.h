#pragma once
// Values that count only as numbers: the system's settings and the model's capability flags are
// compared as numbers, so a text such as "1" is no match.
#include <QVariant>

namespace NumberValue {

inline bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

// A number equal to `number`.
inline bool equals(const QVariant &value, double number)
{
    return isNumber(value) && value.toDouble() == number;
}

} // namespace NumberValue

namespace ModelCapabilities {

// Whether the sign-in reply's model information (MacBookInfoDict) gives the part ("TOUCH_BAR",
// "FORCE_TOUCH") as the number 1; any other value, or none, means the model has not.
bool has(const char *flag);
// Whether it gives the part ("SD_CARD", "HDMI": how many of a port the model has) as the number 0.
// A missing entry, or one that is no number, counts as a model that has the part.
bool lacks(const char *flag);

} // namespace ModelCapabilities
