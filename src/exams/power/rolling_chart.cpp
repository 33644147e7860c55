#include "exams/power/rolling_chart.h"

#include <QLineSeries>
#include <QPen>

#include <algorithm>
#include <QValueAxis>

void RollingSeries::append(double value)
{
    m_values.removeFirst();
    m_values.append(value);
    m_readings = std::min(m_readings + 1, kLength);
}

namespace {
void styleAxis(QValueAxis *axis, double from, double length, double major, int minorPerMajor, bool dark)
{
    axis->setRange(from, from + length);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(from);
    axis->setTickInterval(major);
    axis->setMinorTickCount(minorPerMajor - 1);
    axis->setMinorGridLineVisible(false); // minor tick lines are clear
    axis->setLabelFormat(QStringLiteral("%d"));
    if (dark) {
        QFont font = axis->labelsFont();
        font.setPointSize(12);
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
        axis->setLabelsColor(Qt::white);
        axis->setTitleBrush(Qt::white);
        axis->setLinePenColor(Qt::white);
        axis->setGridLineColor(QColor(255, 255, 255, 60));
    }
    // The axis and grid lines are one pixel wide, as the theme draws them, but with cosmetic pens:
    // a line's bounds then come from its end points, where for a pen of width 1 the scene strokes
    // the line's outline anew each time it asks, which it does for every line at every redraw.
    // The pixels drawn are the same.
    QPen grid = axis->gridLinePen();
    grid.setWidthF(0);
    axis->setGridLinePen(grid);
    QPen line = axis->linePen();
    line.setWidthF(0);
    axis->setLinePen(line);
}
} // namespace

// The chart goes to the view as it is made: a view made without one makes a chart of its own,
// which a later setChart would release to no owner.
RollingChart::RollingChart(const QString &yTitle, double yFrom, double yLength, bool darkLook,
                           QWidget *parent)
    : QChartView(new QChart, parent), m_darkLook(darkLook)
{
    QChart *chart = this->chart();
    chart->setTheme(QChart::ChartThemeLight);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 10, 10, 0));
    chart->setBackgroundRoundness(0);
    m_x = new QValueAxis(chart);
    m_y = new QValueAxis(chart);
    styleAxis(m_x, 0, RollingSeries::kLength, 5, 5, darkLook);
    styleAxis(m_y, yFrom, yLength, 10, 10, darkLook);
    m_y->setTitleText(yTitle);
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    if (darkLook) {
        chart->setBackgroundBrush(Qt::transparent);
        chart->setPlotAreaBackgroundVisible(true);
        chart->setPlotAreaBackgroundBrush(Qt::transparent);
        chart->setPlotAreaBackgroundPen(QPen(Qt::white, 1));
        setBackgroundBrush(QColor(38, 38, 40)); // the backing the clear chart is drawn on
    }
    setRenderHint(QPainter::Antialiasing);
    // Tall enough for the whole-number labels of the y axis and its title, never a strip.
    setMinimumHeight(260);
}

QLineSeries *RollingChart::addPlot(const QString &identifier, const QColor &colour)
{
    auto *series = new QLineSeries;
    series->setName(identifier);
    QPen pen(colour);
    pen.setWidthF(1.5);
    series->setPen(pen);
    // A marker on every reading: one reading alone is a point, not yet a line.
    series->setPointsVisible(true);
    series->setMarkerSize(5);
    chart()->addSeries(series);
    series->attachAxis(m_x);
    series->attachAxis(m_y);
    reload(identifier, RollingSeries());
    return series;
}

QLineSeries *RollingChart::plot(const QString &identifier) const
{
    for (QAbstractSeries *s : chart()->series())
        if (s->name() == identifier)
            return qobject_cast<QLineSeries *>(s);
    return nullptr;
}

void RollingChart::reload(const QString &identifier, const RollingSeries &series)
{
    QLineSeries *line = plot(identifier);
    if (!line)
        return;
    QList<QPointF> points;
    points.reserve(RollingSeries::kLength);
    for (int i = int(series.values().size()) - series.readings(); i < series.values().size(); ++i)
        points.append(QPointF(i, series.values()[i]));
    line->replace(points);
}
