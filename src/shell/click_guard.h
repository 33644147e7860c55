#pragma once
// Keeps a click aimed at one screen from acting on the next. The Start button of a screen sits
// where the previous screen's Pass button was, so a Pass click that lands just after an auto run
// moved on would stop the test the run had just started. A guarded button therefore takes no
// primary press for a while after it was armed, that is after its screen appeared or the button
// changed its meaning (Start became Stop, Pass and Fail came up, a disabled button became
// enabled); and a press made before the arming (held down across the change) ends without a
// click. A held press is not lost: it goes to the screen under the button as if the button were
// not there, so a screen that takes clicks (the click tests) still gets it. Presses of the other
// buttons, which a button does not take, reach the screen as always. Only presses delivered to the
// button are weighed: click(), animateClick() and direct calls of the screen's slots (an auto
// run's Start among them) are never held.
#include <QHash>
#include <QObject>

#include <optional>

class QAbstractButton;
class QMouseEvent;

class ClickGuard : public QObject
{
    Q_OBJECT
public:
    // Covers a person's reaction to a screen change (a click already on its way when the screen
    // changed lands up to about 0.7 s later), shorter than an operator takes to read the new
    // screen and click on it.
    static constexpr int kGuardMs = 700;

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
    // Sends a held press to the widget under the button, which hands it further up if it takes
    // no clicks.
    static void passToParent(QAbstractButton *button, const QMouseEvent &press);

    struct State
    {
        std::optional<qint64> armedAtMs; // time seam's clock
        quint64 armings = 0;
        std::optional<quint64> pressedAtArming; // the armings count when the press that is down began
    };
    QHash<const QObject *, State> m_states;
};
