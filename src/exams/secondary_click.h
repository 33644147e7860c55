#pragma once
// The trackpad's secondary-click setting ("TrackpadCornerSecondaryClick" of the suite
// "com.apple.AppleMultitouchTrackpad"): 0 two fingers, 1 the bottom-left corner, 2 the
// bottom-right corner. Only a number counts; a text or any other value is no setting.
#include "exams/number_value.h"

#include <QVariant>

#include <optional>

namespace SecondaryClick {

inline constexpr const char *kTrackpadSuite = "com.apple.AppleMultitouchTrackpad";
inline constexpr const char *kSettingKey = "TrackpadCornerSecondaryClick";

enum Kind { twoFingers = 0, leftCorner = 1, rightCorner = 2 };

// The kind a stored value names, compared by numeric equality with 0, 1 and 2; nothing for an
// absent, non-numeric or other value.
inline std::optional<Kind> kindOf(const QVariant &value)
{
    if (!NumberValue::isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    for (Kind kind : {twoFingers, leftCorner, rightCorner})
        if (number == double(kind))
            return kind;
    return std::nullopt;
}

} // namespace SecondaryClick
