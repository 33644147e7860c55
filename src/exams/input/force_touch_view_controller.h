#pragma once
// The test screen of the Force Touch: the operator presses the trackpad ever harder; every
// pressure reading marks one of ten levels (the reading x 10, rounded), and the test passes once
// levels 0 to 9 are all marked. A row of cells shows the latest reading live (pressure x 50 cells
// lit). A model whose capabilities hold no Force Touch trackpad is not available.
#include "exams/exam_screen_frame.h"

#include <QList>

#include <optional>

class QLabel;
class SeamTimer;

// The level marks and the run counter of the pressure readings.
class PressureLevels
{
public:
    // Ten unmarked levels (a new showing).
    void reset() { m_slots = QList<int>(10, 0); }
    // Every level unmarked again (a new Start); the run counter is left to the next walk.
    void clear() { m_slots.fill(0); }
    // Marks the level of one reading and walks the levels from 0; true when this walk is the one
    // that finds levels 0 to 9 all marked for the first time since an unmarked level was met.
    bool mark(float pressure);
    // The level of a reading: pressure x 10 rounded, halves away from zero (0.05 gives 1, 0.95
    // gives 10).
    static int levelOf(float pressure);
    const QList<int> &marks() const { return m_slots; }
    int runCounter() const { return m_runCounter; }

private:
    QList<int> m_slots = QList<int>(10, 0);
    int m_runCounter = 0;
};

class ForceTouchViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit ForceTouchViewController(QWidget *parent = nullptr);
    ~ForceTouchViewController() override;

    void initializeObjects() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void startTesting() override;
    void timeOut() override;

    // Redraws the level cells from the latest reading (every 0.05 s).
    void setPressureImage();

    const QList<QLabel *> &levelCells() const { return m_levelArray; }
    QLabel *notSupportedLabel() const { return m_tfForceTouchPressure; }
    const PressureLevels &pressureLevels() const { return m_levels; }
    bool hasPressureMonitor() const { return m_pressureMonitor != 0; }
    static bool cellIsLit(const QLabel *cell);

private:
    bool hasForceTouch() const;
    void notAvailable();
    void pressureEvent(float pressure);
    void removePressureMonitor();

    QLabel *m_tfForceTouchPressure = nullptr;
    QList<QLabel *> m_levelArray;
    SeamTimer *m_metesTimer = nullptr;
    std::optional<float> m_pressure;
    PressureLevels m_levels;
    quint64 m_pressureMonitor = 0;
};
