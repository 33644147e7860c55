#include "exams/media/display_hints.h"

namespace DisplayHints {

QString hintKey(const QString &modelID, const QVariant &secondaryClick)
{
    const QString assistant = QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT");
    if (!modelID.contains(QLatin1String("MacBook")))
        return assistant;
    // Only a number counts; a text or a date does not compare as one.
    const int type = secondaryClick.typeId();
    const bool numeric = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
                         || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Bool;
    if (!numeric)
        return assistant;
    const double value = secondaryClick.toDouble();
    if (value == 0)
        return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_TWO_FINGERS");
    if (value == 1)
        return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER");
    if (value == 2)
        return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_RIGHT_CORNER");
    return assistant;
}

SheetTexts autoRunSheet(const QString &hintKey)
{
    if (hintKey.endsWith(QLatin1String("_CORNER")))
        return {QString(), hintKey};
    return {hintKey, QString()};
}

} // namespace DisplayHints
