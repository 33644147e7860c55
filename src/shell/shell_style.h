#pragma once
// The look of the exam run: three flat colours and the borderless buttons with a white, bold,
// centred title.
#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

namespace ShellColours {
QColor blue();   // 69, 165, 224: neutral (Testing, Not available, Complete, buttons at rest)
QColor salmon(); // 249, 129, 114: Start, Failed, a button whose page is shown
QColor green();  // 143, 226, 149: Passed
} // namespace ShellColours

// Paints a button flat in a colour, with a white, bold, centred title of the given size and corner
// radius 3. Sizes are in the layout's points, which are the screen's logical pixels.
void paintShellButton(QPushButton *button, const QString &title, const QColor &colour, int pointSize);

// Keeps the widget's place in its layout while it is hidden, so that what comes and goes (a hint,
// the lock bar, the instruction pictures) never moves the rest of the page.
void keepPlaceWhenHidden(QWidget *widget);
