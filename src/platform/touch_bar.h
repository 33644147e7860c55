#pragma once
// The Touch Bar: a window's touch bar (its customisation identifier, the identifiers of its
// default items, and the delegate that makes each item), shown on the strip above the keyboard
// of a Mac that has one while that window is in front; and the system's control strip, restarted
// so that changed settings of its defaults domain ("com.apple.controlstrip") take effect.
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// A slider item: its value runs from minValue to maxValue; every change the person makes
// reaches `action` with the new value.
struct TouchBarSliderItem
{
    QString identifier;
    int tag = 0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double altIncrementValue = 0.0;
    QColor trackFillColor;
    std::function<void(double value)> action;
};

struct TouchBar
{
    QString customizationIdentifier;
    QStringList defaultItemIdentifiers;
    // The delegate: the item for an identifier, nothing for an identifier it does not know.
    std::function<std::optional<TouchBarSliderItem>(const QString &identifier)> makeItemForIdentifier;
};

// Sets (or, with nullptr, clears) the touch bar of `window`.
void setWindowTouchBar(QWidget *window, std::shared_ptr<TouchBar> touchBar);
std::shared_ptr<TouchBar> windowTouchBar(QWidget *window);

// Restarts the control strip process (it rereads its settings when it starts again).
void restartControlStrip();

} // namespace platform
