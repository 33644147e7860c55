#pragma once
// How the display exam tells the operator to end a stage of the pixel window: by the machine and
// the trackpad's secondary-click setting ("TrackpadCornerSecondaryClick" of the suite
// "com.apple.AppleMultitouchTrackpad").
#include <QString>
#include <QVariant>

namespace DisplayHints {

// Notebooks ("MacBook" in the model identifier) follow the setting: 0 two fingers, 1 the bottom
// left corner, 2 the bottom right corner; any other value, none, or a desktop: the assistant hint.
QString hintKey(const QString &modelID, const QVariant &secondaryClick);

// The auto-run sheet's texts for a hint key: the two-finger and the assistant hint are its
// message, a corner hint its informative text (the message then stays empty).
struct SheetTexts
{
    QString messageKey;
    QString informativeKey;
};
SheetTexts autoRunSheet(const QString &hintKey);

} // namespace DisplayHints
