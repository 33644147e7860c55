#pragma once
// The small pieces the window layout uses when the main window changes its content: the segue
// that replaces the window's content, a splitter whose dividers cannot be dragged, the narrow
// vertical split, a scroll area whose content sits at the top, and a table cell with a checkbox.
// Each change of content fits the window to the main screen's visible frame.
#include <QScrollArea>
#include <QSplitter>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace WindowFurniture {

// The main screen's frame less menu bar and Dock; the empty rectangle without a screen.
QRect mainScreenVisibleFrame();
// Sets the window's frame to the visible frame, redrawn at once.
void fitToVisibleFrame(QWidget *window);
// Leaves full-screen mode when the window is in it, then fits it (the main split view opening).
void leaveFullScreenAndFit(QWidget *window);

} // namespace WindowFurniture

// Replaces the content of the window that shows `source` with `destination` and fits the window.
// The old content is deleted once control returns to the event loop, so a screen may perform the
// segue from its own handlers.
class ReplaceSegue
{
public:
    static void perform(QWidget *source, QWidget *destination);
};

// A splitter whose dividers stay where the layout puts them: dragging them has no effect.
class FixedSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit FixedSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    QSplitterHandle *createHandle() override;
};

// The vertical split of the side pane: its first divider goes to 70 points, thin, each time it
// is shown.
class VerticalSplitViewController : public FixedSplitter
{
    Q_OBJECT
public:
    static constexpr int kFirstDividerPosition = 70;
    explicit VerticalSplitViewController(QWidget *parent = nullptr);
    void viewWillAppear();

protected:
    void showEvent(QShowEvent *event) override;
};

// A scroll area whose content, when shorter than the area, sits at the top.
class FlippedClipView : public QScrollArea
{
    Q_OBJECT
public:
    explicit FlippedClipView(QWidget *parent = nullptr);
};

// A table cell with a text and a checkbox.
class TableCellViewWithCheckbox : public QWidget
{
    Q_OBJECT
public:
    explicit TableCellViewWithCheckbox(QWidget *parent = nullptr);
    QLabel *textField() const { return m_textField; }
    QCheckBox *checkbox() const { return m_checkbox; }

private:
    QLabel *m_textField = nullptr;
    QCheckBox *m_checkbox = nullptr;
};
