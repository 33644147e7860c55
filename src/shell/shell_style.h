#pragma once
// The look of the exam run: three flat colours and the borderless buttons with a white, bold,
// centred title.
#include <QColor>
#include <QString>

class QPushButton;

namespace ShellColours {
QColor blue();   // 69, 165, 224: neutral (Testing, Not available, Complete, buttons at rest)
QColor salmon(); // 249, 129, 114: Start, Failed, a button whose page is shown
QColor green();  // 143, 226, 149: Passed
} // namespace ShellColours

// Paints a button flat in a colour, with a white, bold, centred title of the given size and corner
// radius 3. Sizes are in the layout's points, which are the screen's logical pixels.
void paintShellButton(QPushButton *button, const QString &title, const QColor &colour, int pointSize);
