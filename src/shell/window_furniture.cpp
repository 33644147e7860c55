/*
 * Fits the main window to the primary screen's visible area and supplies the widgets the layout
 * swaps in. ReplaceSegue installs new central content and then refits the window. FixedSplitter
 * and its vertical subclass give dividers that cannot be dragged, sized afresh on each show, and
 * two small widgets fix only alignment and layout.
 */
#include "shell/window_furniture.h"

#include "platform/screens.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>

namespace WindowFurniture {

QRect mainScreenVisibleFrame()
{
    return platform::screenVisibleFrame(QGuiApplication::primaryScreen());
}

void fitToVisibleFrame(QWidget *window)
{
    if (!window)
        return;
    const QRect frame = mainScreenVisibleFrame();
    if (frame.isEmpty()) {
        // With no usable screen area, the window gets an empty geometry.
        window->setGeometry(QRect());
    } else {
        // The frame includes the title bar; the client area is what is left of it.
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        // The decoration is the gap on each side between the frame and client rectangles; e.g. a
        // visible frame of 1440×875 at y 25, with a 28-pixel title bar and no borders, gives a
        // client area of 1440×847 at y 53.
        const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(),
                                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
        window->setGeometry(frame.marginsRemoved(decoration));
    }
    window->update();
}

void leaveFullScreenAndFit(QWidget *window)
{
    if (!window)
        return;
    if (window->isFullScreen())
        window->showNormal();
    fitToVisibleFrame(window);
}

} // namespace WindowFurniture

void ReplaceSegue::perform(QWidget *source, QWidget *destination)
{
    QWidget *top = source ? source->window() : nullptr;
    auto *mainWindow = qobject_cast<QMainWindow *>(top);
    // Not in a main window: destination, which was handed over, is deleted so it does not leak,
    // and the window stays as it is.
    if (!mainWindow) {
        delete destination;
        return;
    }
    // takeCentralWidget releases the old content, so setCentralWidget does not delete it while its
    // own handlers may still be running.
    QWidget *old = mainWindow->takeCentralWidget();
    mainWindow->setCentralWidget(destination);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    WindowFurniture::fitToVisibleFrame(mainWindow);
}

namespace {

// A divider that takes no part in dragging.
class FixedSplitterHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // Ignored presses and moves go on to the splitter, so the handle never starts a drag.
    void mousePressEvent(QMouseEvent *event) override { event->ignore(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->ignore(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->ignore(); }
};

} // namespace

FixedSplitter::FixedSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
}

QSplitterHandle *FixedSplitter::createHandle()
{
    auto *handle = new FixedSplitterHandle(orientation(), this);
    handle->setCursor(Qt::ArrowCursor);
    return handle;
}

VerticalSplitViewController::VerticalSplitViewController(QWidget *parent)
    : FixedSplitter(Qt::Vertical, parent)
{
}

void VerticalSplitViewController::viewWillAppear()
{
    setHandleWidth(1); // thin divider
    if (count() < 2)
        return;
    // E.g. a height of 600 with a 1-pixel handle gives sizes 70 and 529; at a height of 71 or
    // less, qMax leaves the second pane 0.
    const int total = orientation() == Qt::Vertical ? height() : width();
    const int first = kFirstDividerPosition;
    setSizes({first, qMax(0, total - first - handleWidth())});
}

void VerticalSplitViewController::showEvent(QShowEvent *event)
{
    FixedSplitter::showEvent(event);
    viewWillAppear();
}

FlippedClipView::FlippedClipView(QWidget *parent) : QScrollArea(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TableCellViewWithCheckbox::TableCellViewWithCheckbox(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    // The label has stretch 1, so it takes the spare width while the checkbox keeps its own size
    // on the left.
    layout->setContentsMargins(4, 0, 4, 0);
    m_checkbox = new QCheckBox(this);
    m_textField = new QLabel(this);
    layout->addWidget(m_checkbox);
    layout->addWidget(m_textField, 1);
}
