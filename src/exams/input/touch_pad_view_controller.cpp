/*
 * Builds the trackpad test page: 25 styled widgets laid out to mirror the trackpad, plus three
 * instruction labels that are visible only while the start sheet is up. Touch events go through
 * countTouches into a TouchPadGrid, which decides which cells are new and when all 25 are done.
 * Each new cell is repainted green, and completion presses Done. Counting turns on only when the
 * sheet closes while the test is still running; stopTesting and viewWillAppear turn it off again.
 */
#include "exams/input/touch_pad_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "service/quenvo_log_sender.h"
#include "shell/shell_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>

using namespace touch_pad_test;

namespace {

// Each cell is 72 x 48, which makes the tracking view 360 x 240.
constexpr int kCellWidth = 72;
constexpr int kCellHeight = 48;

void log(const QString &message)
{
    QuenvoLogSender::sharedInstance().addLog(message, 1);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

TouchPadViewController::TouchPadViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchPad()->key(), ExamItem::touchPad()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    // Pointer moves and clicks restart the count-down too; touches are the test, so no swipe.
    cycle.keyMonitorMask = platform::EventMasks::keysAndPointer;
    cycle.afterTimeOut = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.appearLog = QStringLiteral("TouchPad View Did Appear");
    cycle.doneLog = QStringLiteral("Touchpad Done");
    cycle.failLog = QStringLiteral("TouchPad Failed");
    takesOperatorInputWhileTesting();

    // The grid: cell [c][r] from the lower-left corner, as the trackpad's positions run.
    m_trackingView = new QWidget(this);
    m_trackingView->setObjectName(QStringLiteral("trackingView"));
    m_trackingView->setFixedSize(kGridSize * kCellWidth, kGridSize * kCellHeight);
    m_trackingView->setAttribute(Qt::WA_StyledBackground);
    m_trackingView->setStyleSheet(QStringLiteral("#trackingView { background: #8e8e93; }"));
    for (int c = 0; c < kGridSize; ++c)
        for (int r = 0; r < kGridSize; ++r) {
            auto *cell = new QWidget(m_trackingView);
            cell->setObjectName(QStringLiteral("cell%1").arg(GridCell{c, r}.number()));
            cell->setAttribute(Qt::WA_StyledBackground);
            // Rows count upward but widget y counts downward, so row r sits at y = 48 × (4 − r).
            // Row 0 is the bottom strip at y 192 and row 4 is the top strip at y 0.
            cell->setGeometry(kCellWidth * c, kCellHeight * (kGridSize - 1 - r), kCellWidth, kCellHeight);
            paintCell(cell, false);
            // Indexed [column][row], the same order as GridCell, so countTouches can index it
            // directly with a grid cell.
            m_cells[c][r] = cell;
        }

    // The instruction pictures, shown with the sheet.
    auto *pictures = new QHBoxLayout;
    pictures->addStretch(1);
    const auto picture = [this, pictures](const char *name, const QString &text, const QString &image) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        if (!image.isEmpty())
            label->setPixmap(QPixmap(image));
        QFont font = label->font();
        font.setPointSize(40);
        label->setFont(font);
        pictures->addWidget(label);
        keepPlaceWhenHidden(label); // shown with the sheet: the grid stays put
        m_images.append(label);
    };
    picture("TouchPadImage", QString(), QStringLiteral(":/images/touch_pad.png"));
    picture("TwoFingerImage", QStringLiteral("\u270C"), QString());
    picture("ArrowDownImage", QStringLiteral("\u2193"), QString());
    pictures->addStretch(1);

    contentLayout()->addLayout(pictures);
    contentLayout()->addWidget(m_trackingView, 1, Qt::AlignCenter);
    setImagesVisible(false);
}

void TouchPadViewController::paintCell(QWidget *cell, bool touched)
{
    // cellIsTouched reads this property back; the style sheet only sets the colour.
    cell->setProperty("touched", touched);
    cell->setStyleSheet(QStringLiteral("background: %1; border: 1px solid white;")
                            .arg(touched ? QStringLiteral("#00ff00") : QStringLiteral("#808080")));
}

bool TouchPadViewController::cellIsTouched(int column, int row) const
{
    return m_cells[column][row]->property("touched").toBool();
}

void TouchPadViewController::resetCells()
{
    for (const auto &column : m_cells)
        for (QWidget *cell : column)
            paintCell(cell, false);
}

void TouchPadViewController::setImagesVisible(bool visible)
{
    for (QLabel *image : std::as_const(m_images))
        image->setVisible(visible);
}

void TouchPadViewController::viewWillAppear()
{
    setImagesVisible(false);
    m_countsTouches = false;
    ExamScreenFrame::viewWillAppear();
}

void TouchPadViewController::prepareForTest()
{
    resetCells();
}

void TouchPadViewController::startTesting()
{
    resetCells();
    // Both the painted cells and the grid's record are cleared, so a restarted test begins with no
    // cell counted.
    m_grid.clear();
    ExamScreenFrame::startTesting();
    setImagesVisible(true);
    // Touches count once the operator has read the instruction; the count-down already runs.
    presentSheet(makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCH_PAD_WARN_MESSAGE")), QString(), {}),
                 [this](int) {
                     setImagesVisible(false);
                     // The sheet can close after the test has already stopped (time-out or Stop);
                     // taking isTesting here keeps touches off in that case.
                     m_countsTouches = isTesting();
                 });
}

void TouchPadViewController::stopTesting()
{
    m_countsTouches = false;
    // Only the grid's record is cleared; the green cells stay painted until the next
    // prepareForTest or startTesting.
    m_grid.clear();
    ExamScreenFrame::stopTesting();
}

void TouchPadViewController::autoRunStopped()
{
    // The count-down stops and the button shows the row's mark; the grid goes on counting.
    stopAutoRun();
    // The Start button shows the row's current mark instead of a running state.
    setStartButtonStatus(statusOfMark(examResult()));
}

void TouchPadViewController::touchesBeganWithEvent(const platform::Event &event)
{
    log(QStringLiteral("-[TouchPadViewController touchesBeganWithEvent:] testing is :%1 touches :%2")
            .arg(yesNo(m_countsTouches))
            .arg(int(event.type)));
    // A swipe's beginning is not a touch of the surface.
    if (event.type == platform::EventType::swipe)
        return;
    countTouches(event);
}

void TouchPadViewController::touchesMovedWithEvent(const platform::Event &event)
{
    log(QStringLiteral("-[TouchPadViewController touchesMovedWithEvent:] testing is :%1 ").arg(yesNo(m_countsTouches)));
    // Moves count as well, so dragging one finger paints every cell it passes over.
    countTouches(event);
}

void TouchPadViewController::countTouches(const platform::Event &event)
{
    // Before the sheet closes and after the test stops, the handlers still log events, but they
    // are ignored here.
    if (!m_countsTouches)
        return;
    QList<QPointF> positions;
    // Only touches matching the touching phase give positions; they keep the event's order, which
    // the grid preserves.
    for (const platform::Touch &touch : event.touchesMatchingPhase(platform::TouchPhase::touching))
        positions.append(touch.normalizedPosition);
    const TouchPadGrid::Step step = m_grid.touch(positions);
    for (const GridCell &cell : step.newlyTouched)
        paintCell(m_cells[cell.column][cell.row], true);
    // Done is pressed at most once per run: complete is set only on the step that records the 25th
    // cell, and any later step finds every cell already recorded.
    if (step.complete)
        DoneButtonPressed();
}
