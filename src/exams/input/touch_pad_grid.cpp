/*
 * Maps normalized trackpad positions to 5 x 5 grid cells and records the touched cell numbers in
 * first-touch order; touch() sends one event's positions through cellAt and reports the new cells
 * and whether the last one was reached.
 */
#include "exams/input/touch_pad_grid.h"

namespace touch_pad_test {

std::optional<GridCell> cellAt(const QPointF &p)
{
    if (!(p.x() >= 0.0 && p.y() >= 0.0)) // also refuses NaN
        return std::nullopt;
    // Each cell spans 0.2: the integer part of ten times the position, halved.
    const int column = int(p.x() * 10) / 2;
    const int row = int(p.y() * 10) / 2;
    // A position of 1.0 gives int(10) / 2 = 5, one past the last index, so the right and top edges
    // belong to no cell.
    if (column >= kGridSize || row >= kGridSize)
        return std::nullopt;
    return GridCell{column, row};
}

void TouchPadGrid::clear()
{
    m_area.clear();
}

TouchPadGrid::Step TouchPadGrid::touch(const QList<QPointF> &positions)
{
    Step step;
    for (const QPointF &p : positions) {
        const auto cell = cellAt(p);
        if (!cell || m_area.contains(cell->number()))
            continue;
        m_area.append(cell->number());
        step.newlyTouched.append(*cell);
        if (m_area.size() == kCellCount) {
            step.complete = true;
            break;
        }
    }
    return step;
}

bool TouchPadGrid::isTouched(int column, int row) const
{
    return m_area.contains(GridCell{column, row}.number());
}

} // namespace touch_pad_test
