#pragma once
// A slider with a flat square knob of 20 x 20 points in the neutral blue, no border or shadow.
#include <QRect>
#include <QSlider>

class CustomSlider : public QSlider
{
    Q_OBJECT
public:
    static constexpr int kKnobSize = 20;

    explicit CustomSlider(QWidget *parent = nullptr);

    // The knob in `bounds`: x runs from 0 to the bounds' width - 20 as the value goes from the
    // minimum to the maximum (x 0 when the two are equal), y centres it; both rounded.
    static QRect knobRect(const QRect &bounds, double value, double minimum, double maximum);
    QRect knobRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
