#pragma once
// Keeps a click aimed at one screen from acting on the next. The Start button of a screen sits
// where the previous screen's Pass button was, so a Pass click that lands just after an auto run
// moved on would stop the test the run had just started. A guarded button therefore takes no
// pointer press for a short while after it was armed, that is after its screen appeared or the
// button changed its meaning (Start became Stop, Pass and Fail came up, a disabled button became
// enabled); and a press made before the arming (held down across the change) ends without a
// click. Only presses delivered to the button are weighed: click(), animateClick() and direct
// calls of the screen's slots (an auto run's Start among them) are never held.
#include <QHash>
#include <QObject>

#include <optional>

class QAbstractButton;

class ClickGuard : public QObject
{
    Q_OBJECT
public:
    // Longer than a click already under way when the screen changed takes to land, shorter than
    // an operator takes to see the new screen and click on it.
    static constexpr int kGuardMs = 300;

    explicit ClickGuard(QObject *parent = nullptr);

    // Weighs the presses on `button` from now on.
    void guard(QAbstractButton *button);
    // The button has just appeared or changed its meaning.
    void arm(QAbstractButton *button);
    // Whether a press on the button now would be dropped.
    bool holds(const QAbstractButton *button) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct State
    {
        std::optional<qint64> armedAtMs; // time seam's clock
        quint64 armings = 0;
        std::optional<quint64> pressedAtArming; // the armings count when the press that is down began
    };
    QHash<const QObject *, State> m_states;
};
