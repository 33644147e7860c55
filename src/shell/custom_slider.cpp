/*
 * Draws the slider's groove through the current style, then fills a square knob in
 * ShellColours::blue where knobRect puts it. Value, range and mouse handling stay QSlider's.
 */
#include "shell/custom_slider.h"

#include "shell/shell_style.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

CustomSlider::CustomSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setMinimumHeight(kKnobSize);
}

QRect CustomSlider::knobRect(const QRect &bounds, double value, double minimum, double maximum)
{
    const double travel = double(bounds.width()) - kKnobSize;
    // A slider without a range has no knob position: the knob stays at the start.
    const double share = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0;
    // For example, a width of 220 gives a travel of 200; value 25 in 0..100 gives share 0.25 and x
    // 50. With height 30 and y 0, y is round(5) = 5. x starts at 0 regardless of bounds.x(), while
    // y adds bounds.y().
    const float x = std::round(float(share * travel));
    const float y = std::round(float((double(bounds.height()) - kKnobSize) * 0.5 + bounds.y()));
    return QRect(int(x), int(y), kKnobSize, kKnobSize);
}

QRect CustomSlider::knobRect() const
{
    return knobRect(rect(), value(), minimum(), maximum());
}

void CustomSlider::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only the groove is drawn by the style; the knob is filled over it below.
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    painter.fillRect(knobRect(), ShellColours::blue());
}
