/*
 * Supplies the run's three colours and paints buttons by replacing their whole style sheet, so
 * each call overrides any sheet the button had before.
 */
#include "shell/shell_style.h"

#include <QPushButton>
#include <QWidget>

namespace ShellColours {
QColor blue() { return QColor(69, 165, 224); }
QColor salmon() { return QColor(249, 129, 114); }
QColor green() { return QColor(143, 226, 149); }
} // namespace ShellColours

void paintShellButton(QPushButton *button, const QString &title, const QColor &colour, int pointSize)
{
    button->setText(title);
    button->setFlat(true);
    // The disabled rule keeps the fill colour and only fades the title to 60% opaque white; a
    // pointSize of 15, for example, becomes "font-size: 15px".
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); color: white;"
                                         " font-weight: bold; font-size: %4px; border: none;"
                                         " border-radius: 3px; padding: 4px 12px; }"
                                         "QPushButton:disabled { color: rgba(255, 255, 255, 0.6); }")
                              .arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(pointSize));
}

void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}
