/*
 * Filters the mouse events of each guarded button, whose State lives in m_states from guard until
 * the button is destroyed. arm stamps the time from TimeSeam and raises an arming count. A left
 * press within kGuardMs of that stamp is kept from the button and sent to its parent, and a
 * release whose press began under an earlier count is swallowed. A button that becomes enabled
 * arms itself.
 */
#include "shell/click_guard.h"

#include "app/timer_seam.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

#include <utility>

ClickGuard::ClickGuard(QObject *parent) : QObject(parent) {}

void ClickGuard::guard(QAbstractButton *button)
{
    // Guarding a button twice would install the filter twice and reset its state, so repeats
    // return early.
    if (!button || m_states.contains(button))
        return;
    m_states.insert(button, State{});
    button->installEventFilter(this);
    // The destroyed signal carries a plain QObject pointer, which is why m_states is keyed by
    // QObject.
    connect(button, &QObject::destroyed, this, [this](QObject *gone) { m_states.remove(gone); });
}

void ClickGuard::arm(QAbstractButton *button)
{
    const auto it = m_states.find(button);
    if (it == m_states.end())
        return;
    it->armedAtMs = TimeSeam::nowMs();
    // The release test compares counts, not times: pressed at count 3 and armed to 4, the release
    // sees 3 != 4 and is swallowed.
    ++it->armings;
    // A press held down across the change no longer reads as pressing the button.
    if (button->isDown())
        button->setDown(false);
}

bool ClickGuard::holds(const QAbstractButton *button) const
{
    const auto it = m_states.constFind(button);
    // A button that was never armed is never held.
    if (it == m_states.cend() || !it->armedAtMs)
        return false;
    // A clock set back (the time seam's virtual time left) ends the hold rather than lengthen it.
    const qint64 since = TimeSeam::nowMs() - *it->armedAtMs;
    return since >= 0 && since < kGuardMs;
}

void ClickGuard::passToParent(QAbstractButton *button, const QMouseEvent &press)
{
    QWidget *parent = button->parentWidget();
    if (!parent)
        return;
    QMouseEvent passed(press.type(), button->mapToParent(press.position()), press.scenePosition(),
                       press.globalPosition(), press.button(), press.buttons(), press.modifiers(),
                       press.pointingDevice());
    QCoreApplication::sendEvent(parent, &passed);
}

bool ClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_states.find(watched);
    if (it == m_states.end())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (holds(button)) {
            passToParent(button, *mouse);
            // The button never sees this press, so it is not drawn down, and the later release
            // finds no recorded press and passes through without a click.
            return true;
        }
        it->pressedAtArming = it->armings;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Clearing the record lets each press be weighed by one release only.
        const std::optional<quint64> pressedAt = std::exchange(it->pressedAtArming, std::nullopt);
        if (!pressedAt || *pressedAt == it->armings)
            return false;
        // Lifts the button before eating the release, so that it is not left drawn pressed.
        static_cast<QAbstractButton *>(watched)->setDown(false);
        return true;
    }
    case QEvent::EnabledChange:
        // A button that becomes enabled is new to a click, wherever its screen enables it.
        if (static_cast<QAbstractButton *>(watched)->isEnabled())
            arm(static_cast<QAbstractButton *>(watched));
        return false;
    default:
        return false;
    }
}
