#pragma once
// The test screen of the trackpad: a 5 x 5 grid that mirrors the trackpad; every finger position
// turns its cell green, and the test passes as soon as all 25 cells have been touched. Touches
// count from the end of the instruction sheet. The side list is locked while the test runs; Next
// skips on without a verdict; moving the pointer, clicking or typing restarts the count-down.
#include "exams/exam_screen_frame.h"
#include "exams/input/touch_pad_grid.h"

#include <array>

class QLabel;

class TouchPadViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit TouchPadViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void prepareForTest() override;
    void startTesting() override;
    void stopTesting() override;
    void autoRunStopped() override;
    void touchesBeganWithEvent(const platform::Event &event) override;
    void touchesMovedWithEvent(const platform::Event &event) override;

    // Touches are counted (from the end of the instruction sheet until the test stops).
    bool countsTouches() const { return m_countsTouches; }
    const QList<int> &areaArray() const { return m_grid.area(); }
    bool cellIsTouched(int column, int row) const;
    QWidget *trackingView() const { return m_trackingView; }
    QWidget *cell(int column, int row) const { return m_cells[column][row]; }
    QList<QLabel *> instructionImages() const { return m_images; }

private:
    void countTouches(const platform::Event &event);
    void resetCells();
    void setImagesVisible(bool visible);
    static void paintCell(QWidget *cell, bool touched);

    touch_pad_test::TouchPadGrid m_grid;
    std::array<std::array<QWidget *, touch_pad_test::kGridSize>, touch_pad_test::kGridSize> m_cells{};
    QWidget *m_trackingView = nullptr;
    QList<QLabel *> m_images; // the trackpad, two fingers, the arrow down
    bool m_countsTouches = false;
};
