#pragma once
// The live charts of the thermal screens: the last 30 readings of one or two series, oldest at
// x = 0, newest at x = 29, x from 0 to 30 (major ticks every 5), y over a fixed range (major
// ticks every 10), whole-number labels. From macOS 10.14 on the chart is drawn for the dark
// look: clear fills, a white plot-area border and white 12-point axis text, on a dark backing.
#include <QChartView>
#include <QList>
#include <QString>

class QLineSeries;
class QValueAxis;

// Exactly 30 numbers, oldest first, 30 zeros at the start; a new value drops the oldest.
class RollingSeries
{
public:
    static constexpr int kLength = 30;
    void append(double value);
    const QList<double> &values() const { return m_values; }
    double newest() const { return m_values.last(); }
    // How many of the 30 are readings (the newest ones); the rest are the zeros it started with.
    int readings() const { return m_readings; }

private:
    QList<double> m_values = QList<double>(kLength, 0.0);
    int m_readings = 0;
};

class RollingChart : public QChartView
{
    Q_OBJECT
public:
    // `darkLook`: the look of macOS 10.14 and later (see above), else the plain white one.
    RollingChart(const QString &yTitle, double yFrom, double yLength, bool darkLook,
                 QWidget *parent = nullptr);

    // Adds a line plot named `identifier` (drawn 1.5 wide in `colour`, each reading marked), empty.
    QLineSeries *addPlot(const QString &identifier, const QColor &colour);
    QLineSeries *plot(const QString &identifier) const;
    // Shows the series' readings as the plot's points, record i at x = i: the zeros the series
    // starts with are no readings and are not drawn, so the first reading shows at once, at the
    // right edge, and the line grows leftwards from there.
    void reload(const QString &identifier, const RollingSeries &series);

    // A fixed wish: a chart view's own wish is the size it last had, so a chart once drawn larger
    // would keep taking the room of the charts beside it.
    QSize sizeHint() const override { return QSize(480, 300); }

    QValueAxis *axisX() const { return m_x; }
    QValueAxis *axisY() const { return m_y; }
    bool darkLook() const { return m_darkLook; }

private:
    QValueAxis *m_x = nullptr;
    QValueAxis *m_y = nullptr;
    bool m_darkLook = false;
};
