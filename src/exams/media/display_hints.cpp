/*
 * Picks the localisation key for the display exam's secondary-click hint and splits that key into
 * the auto-run sheet's message and informative text.
 */
#include "exams/media/display_hints.h"

#include "exams/secondary_click.h"

namespace DisplayHints {

QString hintKey(const QString &modelID, const QVariant &secondaryClick)
{
    const QString assistant = QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT");
    // A model identifier without "MacBook" gets the assistant hint before the setting is looked
    // at.
    if (!modelID.contains(QLatin1String("MacBook")))
        return assistant;
    const std::optional<SecondaryClick::Kind> kind = SecondaryClick::kindOf(secondaryClick);
    if (!kind) // no setting: the assistant's hint
        return assistant;
    switch (*kind) {
    case SecondaryClick::twoFingers: return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_TWO_FINGERS");
    case SecondaryClick::leftCorner: return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER");
    case SecondaryClick::rightCorner: return QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_RIGHT_CORNER");
    }
    // Reached only when the kind holds a value outside the three cases above.
    return assistant;
}

SheetTexts autoRunSheet(const QString &hintKey)
{
    // A corner key such as "..._LEFT_CORNER" becomes the informative text with an empty message;
    // any other key becomes the message.
    if (hintKey.endsWith(QLatin1String("_CORNER")))
        return {QString(), hintKey};
    return {hintKey, QString()};
}

} // namespace DisplayHints
