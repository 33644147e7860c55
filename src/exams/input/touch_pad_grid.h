#pragma once
// The trackpad test's 5 x 5 grid, free of widgets: which cell a finger touches and which cells
// have been touched. Cell [c][r] counts columns from the left and rows from the bottom, as the
// trackpad's normalized positions do; its number is c + 5 r + 1 (1 to 25).
#include <QList>
#include <QPointF>

#include <optional>

namespace touch_pad_test {

constexpr int kGridSize = 5;
constexpr int kCellCount = kGridSize * kGridSize;

struct GridCell
{
    int column = 0;
    int row = 0;
    int number() const { return column + kGridSize * row + 1; }
    bool operator==(const GridCell &) const = default;
};

// The cell under a normalized position (0..1 from the lower-left corner); nothing for a position
// on the right or top edge (1.0) or outside the trackpad.
std::optional<GridCell> cellAt(const QPointF &normalizedPosition);

class TouchPadGrid
{
public:
    struct Step
    {
        QList<GridCell> newlyTouched; // cells that turned green, in touch order
        bool complete = false;        // this step touched the 25th cell
    };

    void clear();
    // One event's touches, in the order the event gives them. Counting stops at the 25th cell.
    Step touch(const QList<QPointF> &normalizedPositions);
    bool isTouched(int column, int row) const;
    // The cell numbers touched, each once, in the order first touched.
    const QList<int> &area() const { return m_area; }

private:
    QList<int> m_area;
};

} // namespace touch_pad_test
