// The simulated Mac's input events. Monitors see two sources: events injected through the control
// interface (the simulated keyboard, mouse, trackpad and pressure sensor, always on), and, with
// TESSIV_INPUT=real, the real key, mouse, wheel and touch events Qt delivers to the program's
// windows, turned into the same events.
#include "platform/event_monitor.h"
#include "platform/key_codes.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

QList<Touch> Event::touchesMatchingPhase(unsigned phaseMask) const
{
    QList<Touch> matching;
    for (const Touch &touch : touches)
        if (touch.phase & phaseMask)
            matching.append(touch);
    return matching;
}

namespace {

struct Monitor
{
    MonitorToken token = 0;
    EventMask mask = 0;
    MonitorHandler handler;
};

struct Monitors
{
    QList<Monitor> list;
    MonitorToken nextToken = 1;
};

// Monitors run on the main thread only, as the system's local monitors do.
Monitors &monitors()
{
    static Monitors m;
    return m;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Caps lock is a state, not a held key: Qt reports it as a key, so it is followed here.
bool &capsLockOn()
{
    static bool on = false;
    return on;
}

quint64 flagsOf(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = capsLockOn() ? ModifierFlags::capsLock : 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlags::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlags::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlags::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlags::command;
    if (modifiers & Qt::KeypadModifier)
        flags |= ModifierFlags::numericPad;
    return flags;
}

std::optional<Event> keyEventOf(const QKeyEvent &key)
{
    Event e;
    const bool modifier = isModifierKey(key.key());
    if (key.type() == QEvent::KeyPress && key.key() == Qt::Key_CapsLock && !key.isAutoRepeat())
        capsLockOn() = !capsLockOn();
    if (modifier) {
        if (key.isAutoRepeat())
            return std::nullopt; // a held modifier changes no flag
        e.type = EventType::flagsChanged;
    } else {
        e.type = key.type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
        e.characters = key.text();
        e.isARepeat = key.isAutoRepeat();
    }
    e.qtKey = key.key();
    e.nativeScanCode = key.nativeScanCode();
    // The Mac key code of the physical key: by its scan code, else by its Qt key.
    e.keyCode = machineKeyCode(e.nativeScanCode, e.qtKey);
    e.modifierFlags = flagsOf(key.modifiers());
    return e;
}

std::optional<Event> mouseEventOf(const QMouseEvent &mouse)
{
    // Qt makes mouse events of unhandled touches; the touches themselves are the trackpad's.
    if (const QPointingDevice *device = mouse.pointingDevice())
        if (device->type() == QInputDevice::DeviceType::TouchPad || device->type() == QInputDevice::DeviceType::TouchScreen)
            return std::nullopt;
    Event e;
    e.locationInWindow = mouse.position();
    e.modifierFlags = flagsOf(mouse.modifiers());
    const bool press = mouse.type() == QEvent::MouseButtonPress || mouse.type() == QEvent::MouseButtonDblClick;
    switch (mouse.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (mouse.button() == Qt::LeftButton)
            e.type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        else if (mouse.button() == Qt::RightButton)
            e.type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        else
            e.type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
        return e;
    case QEvent::MouseMove:
        if (mouse.buttons() & Qt::LeftButton)
            e.type = EventType::leftMouseDragged;
        else if (mouse.buttons() & Qt::RightButton)
            e.type = EventType::rightMouseDragged;
        else
            e.type = EventType::mouseMoved;
        return e;
    default:
        return std::nullopt;
    }
}

Event wheelEventOf(const QWheelEvent &wheel)
{
    Event e;
    e.type = EventType::scrollWheel;
    e.modifierFlags = flagsOf(wheel.modifiers());
    // A trackpad gives pixel deltas; a mouse wheel only angles (1/8 degree, 120 per notch).
    const QPointF delta = wheel.pixelDelta().isNull() ? QPointF(wheel.angleDelta()) / 8.0
                                                      : QPointF(wheel.pixelDelta());
    e.scrollingDeltaX = delta.x();
    e.scrollingDeltaY = delta.y();
    switch (wheel.phase()) {
    case Qt::ScrollBegin: e.scrollPhase = ScrollPhase::began; break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: e.scrollPhase = ScrollPhase::changed; break;
    case Qt::ScrollEnd: e.scrollPhase = ScrollPhase::ended; break;
    default: e.scrollPhase = ScrollPhase::none; break;
    }
    return e;
}

std::optional<Event> touchEventOf(const QTouchEvent &touch)
{
    // Only a trackpad's touches are the trackpad's; a touch screen is no part of a Mac.
    if (!touch.device() || touch.device()->type() != QInputDevice::DeviceType::TouchPad)
        return std::nullopt;
    Event e;
    e.type = EventType::gesture;
    e.modifierFlags = flagsOf(touch.modifiers());
    for (const QEventPoint &point : touch.points()) {
        Touch t;
        t.identity = quint64(point.id());
        switch (point.state()) {
        case QEventPoint::State::Pressed: t.phase = TouchPhase::began; break;
        case QEventPoint::State::Updated: t.phase = TouchPhase::moved; break;
        case QEventPoint::State::Released: t.phase = TouchPhase::ended; break;
        default: t.phase = TouchPhase::stationary; break;
        }
        if (touch.type() == QEvent::TouchCancel)
            t.phase = TouchPhase::cancelled;
        // Qt's normalized positions run from the top-left corner.
        const QPointF n = point.normalizedPosition();
        t.normalizedPosition = QPointF(n.x(), 1.0 - n.y());
        e.touches.append(t);
    }
    return e;
}

// A held press of the primary mouse button stands for a finger pressing the Force Touch trackpad
// ever harder: from the press on, a pressure reading every 50 ms that rises with the time held
// (sim::pressureAfterHolding, counted in those 50 ms steps), and a reading of 0 when the button is
// let go. Presses on a
// button, a slider or another control that takes the click are clicks, not presses.
class PressureRamp final : public QObject
{
public:
    void begin()
    {
        m_heldMs = 0;
        m_holding = true;
        sim::injectPressure(sim::pressureAfterHolding(0), 1);
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(kStepMs);
            // One step per tick: a busy event loop slows the rise but never skips a level.
            connect(m_timer, &QTimer::timeout, this, [this] { advance(kStepMs); });
        }
        if (!m_pacedByHand)
            m_timer->start();
    }
    void advance(qint64 ms)
    {
        if (!m_holding)
            return;
        m_heldMs += ms;
        const float pressure = sim::pressureAfterHolding(m_heldMs);
        sim::injectPressure(pressure, pressure >= 1.0f ? 2 : 1);
    }
    void end()
    {
        if (!m_holding)
            return;
        m_holding = false;
        if (m_timer)
            m_timer->stop();
        sim::injectPressure(0.0f, 0);
    }
    bool holding() const { return m_holding; }
    void setPacedByHand(bool byHand) { m_pacedByHand = byHand; }

    static constexpr int kStepMs = 50;

private:
    QTimer *m_timer = nullptr;
    qint64 m_heldMs = 0;
    bool m_holding = false;
    bool m_pacedByHand = false;
};

PressureRamp &pressureRamp()
{
    static PressureRamp *ramp = new PressureRamp;
    return *ramp;
}

// Whether a press at this widget is a click of a control rather than a press on the surface.
bool pressTakenByControl(const QObject *target)
{
    for (const QObject *o = target; o; o = o->parent()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w)
            continue;
        if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w)
            || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
            || qobject_cast<const QLineEdit *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// A drag with the primary button over the trackpad test's picture of the pad is a finger on the
// trackpad at that place of the picture: it lands at the press, follows the pointer (past the
// picture's edge it stays on the edge) and lifts at the release.
class PictureDrag
{
public:
    // True when the press landed on the picture.
    bool press(const QMouseEvent &mouse)
    {
        m_picture = pictureAt(mouse.globalPosition().toPoint());
        if (!m_picture)
            return false;
        m_drag.press(m_picture->mapFromGlobal(mouse.globalPosition()), m_picture->size());
        return true;
    }
    void move(const QMouseEvent &mouse)
    {
        if (m_picture && m_drag.pressed())
            m_drag.move(m_picture->mapFromGlobal(mouse.globalPosition()), m_picture->size());
    }
    void release()
    {
        m_drag.release();
        m_picture = nullptr;
    }

private:
    static QWidget *pictureAt(const QPoint &global)
    {
        for (QWidget *w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String(sim::kTrackpadPictureName))
                return w;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }

    QPointer<QWidget> m_picture;
    sim::TrackpadDrag m_drag;
};

// Turns Qt's input events into monitor events. Every real input event reaches a top-level
// window first (then the widgets inside it, through the same filter), so only events bound for a
// window are taken: each physical event is seen once.
class RealInputFilter final : public QObject
{
public:
    RealInputFilter()
    {
        m_wheelSwipeEnd->setSingleShot(true);
        m_wheelSwipeEnd->setInterval(kWheelSwipeEndMs);
        connect(m_wheelSwipeEnd, &QTimer::timeout, this, [] {
            Event end;
            end.type = EventType::scrollWheel;
            end.scrollPhase = ScrollPhase::ended;
            sim::deliverEvent(end);
            sim::deliverEvent(twoFingers(TouchPhase::ended));
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!qobject_cast<QWindow *>(watched) || sim::isControlPanelWindow(watched))
            return false;
        std::optional<Event> converted;
        const QMouseEvent *pointerFrom = nullptr;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            followBacklightKeys(*static_cast<QKeyEvent *>(event));
            converted = keyEventOf(*static_cast<QKeyEvent *>(event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            converted = mouseEventOf(*static_cast<QMouseEvent *>(event));
            pointerFrom = static_cast<QMouseEvent *>(event);
            break;
        case QEvent::Wheel:
            return wheel(*static_cast<QWheelEvent *>(event));
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            converted = touchEventOf(*static_cast<QTouchEvent *>(event));
            if (converted)
                m_seenTouches = true;
            break;
        default:
            return false;
        }
        if (!converted)
            return false;
        // A monitor that swallows the event keeps it from the program.
        const bool swallowed = !sim::deliverEvent(*converted).has_value();
        // The press (or its end) comes first, then the touch or the pressure it makes.
        if (pointerFrom)
            followPointer(*pointerFrom);
        return swallowed;
    }

private:
    // A run of a mouse's horizontal wheel notches ends when none has come for this long.
    static constexpr int kWheelSwipeEndMs = 300;
    // The scrolling of one notch of a horizontal wheel (120 eighths of a degree): a whole swipe.
    static constexpr double kWheelNotchScroll = 600.0;

    // The keyboard's backlight keys (XF86KbdBrightnessUp/Down) change the simulated backlight.
    static void followBacklightKeys(const QKeyEvent &key)
    {
        if (key.type() != QEvent::KeyPress)
            return;
        if (key.key() == Qt::Key_KeyboardBrightnessUp)
            sim::pressKeyboardBrightnessKey(true);
        else if (key.key() == Qt::Key_KeyboardBrightnessDown)
            sim::pressKeyboardBrightnessKey(false);
    }

    // The primary button drags a finger over the trackpad's picture, or presses the Force Touch
    // trackpad anywhere else on a window's surface.
    void followPointer(const QMouseEvent &mouse)
    {
        if (mouse.type() == QEvent::MouseMove) {
            if (mouse.buttons() & Qt::LeftButton)
                m_pictureDrag.move(mouse);
            return;
        }
        if (mouse.button() != Qt::LeftButton)
            return;
        if (mouse.type() == QEvent::MouseButtonRelease) {
            m_pictureDrag.release();
            pressureRamp().end();
            return;
        }
        if (mouse.type() != QEvent::MouseButtonPress || m_pictureDrag.press(mouse))
            return;
        QWidget *top = QApplication::topLevelAt(mouse.globalPosition().toPoint());
        QWidget *target = top ? top->childAt(top->mapFromGlobal(mouse.globalPosition().toPoint())) : nullptr;
        if (!pressTakenByControl(target ? target : top))
            pressureRamp().begin();
    }

    // Most Linux touchpad drivers give a program no touch points, only scrolling with phases.
    // Until real touches have been seen, a two-finger scroll's begin and end stand for two
    // fingers landing and lifting, so a swipe still reads as touches around scrolling. A mouse's
    // horizontal wheel (tilted, or a thumb wheel) has neither: a run of its notches is one
    // two-finger swipe, each notch worth a whole swipe, so one notch or several move one exam.
    bool wheel(const QWheelEvent &wheel)
    {
        Event scroll = wheelEventOf(wheel);
        if (scroll.scrollPhase == ScrollPhase::none && wheel.pixelDelta().isNull() && wheel.angleDelta().x() != 0) {
            scroll.scrollingDeltaX = wheel.angleDelta().x() * kWheelNotchScroll / 120.0;
            scroll.scrollPhase = m_wheelSwipeEnd->isActive() ? ScrollPhase::changed : ScrollPhase::began;
            if (scroll.scrollPhase == ScrollPhase::began)
                sim::deliverEvent(twoFingers(TouchPhase::began));
            m_wheelSwipeEnd->start();
            return !sim::deliverEvent(scroll).has_value();
        }
        const bool standIn = !m_seenTouches && scroll.scrollPhase != ScrollPhase::none;
        if (standIn && scroll.scrollPhase == ScrollPhase::began)
            sim::deliverEvent(twoFingers(TouchPhase::began));
        const bool swallowed = !sim::deliverEvent(scroll).has_value();
        if (standIn && scroll.scrollPhase == ScrollPhase::ended)
            sim::deliverEvent(twoFingers(TouchPhase::ended));
        return swallowed;
    }

    static Event twoFingers(unsigned phase)
    {
        Event e;
        e.type = EventType::gesture;
        e.touches = {Touch{1, phase, QPointF(0.45, 0.5)}, Touch{2, phase, QPointF(0.55, 0.5)}};
        return e;
    }

    bool m_seenTouches = false;
    PictureDrag m_pictureDrag;
    QTimer *m_wheelSwipeEnd = new QTimer(this); // moves to the main thread with the filter
};

QPointer<RealInputFilter> &realFilter()
{
    static QPointer<RealInputFilter> filter;
    return filter;
}

std::optional<bool> &realInputOverride()
{
    static std::optional<bool> on;
    return on;
}

bool realInputWanted()
{
    if (realInputOverride())
        return *realInputOverride();
    return qEnvironmentVariable("TESSIV_INPUT").trimmed().compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
}

// Installs or removes the filter of real events to match the setting.
void followRealInputSetting()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const bool wanted = realInputWanted();
    if (wanted && !realFilter()) {
        realFilter() = new RealInputFilter;
        realFilter()->moveToThread(app->thread());
        realFilter()->setParent(app);
        app->installEventFilter(realFilter());
    } else if (!wanted && realFilter()) {
        app->removeEventFilter(realFilter());
        delete realFilter().data();
    }
}

} // namespace

MonitorToken addLocalMonitorForEvents(EventMask mask, MonitorHandler handler)
{
    followRealInputSetting();
    Monitors &m = monitors();
    const MonitorToken token = m.nextToken++;
    m.list.append(Monitor{token, mask, std::move(handler)});
    return token;
}

void removeMonitor(MonitorToken token)
{
    QList<Monitor> &list = monitors().list;
    list.erase(std::remove_if(list.begin(), list.end(), [token](const Monitor &m) { return m.token == token; }),
               list.end());
}

namespace sim {

std::optional<Event> deliverEvent(const Event &event)
{
    const EventMask bit = eventMaskOf(event.type);
    // A monitor added or removed by a handler takes effect for the next event; a removed one
    // gets nothing more even now.
    const QList<Monitor> snapshot = monitors().list;
    std::optional<Event> current = event;
    for (const Monitor &m : snapshot) {
        if (!(m.mask & bit))
            continue;
        const QList<Monitor> &live = monitors().list;
        const bool present = std::any_of(live.cbegin(), live.cend(),
                                         [&](const Monitor &l) { return l.token == m.token; });
        if (!present || !m.handler)
            continue;
        current = m.handler(*current);
        if (!current)
            return std::nullopt;
    }
    return current;
}

int monitorCount(EventMask mask)
{
    const QList<Monitor> &list = monitors().list;
    return int(std::count_if(list.cbegin(), list.cend(), [mask](const Monitor &m) { return (m.mask & mask) != 0; }));
}

void injectEvent(const Event &event) { deliverEvent(event); }

namespace {
void injectKey(EventType type, int keyCode, const QString &characters, quint64 modifierFlags)
{
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    e.characters = characters;
    e.modifierFlags = modifierFlags;
    deliverEvent(e);
}
} // namespace

void injectKeyDown(int keyCode, const QString &characters, quint64 modifierFlags)
{
    injectKey(EventType::keyDown, keyCode, characters, modifierFlags);
}

void injectFlagsChanged(int keyCode, quint64 modifierFlags)
{
    injectKey(EventType::flagsChanged, keyCode, QString(), modifierFlags);
}

void injectMouse(EventType type, const QPointF &locationInWindow)
{
    Event e;
    e.type = type;
    e.locationInWindow = locationInWindow;
    deliverEvent(e);
}

void injectScroll(double deltaX, double deltaY, ScrollPhase phase)
{
    Event e;
    e.type = EventType::scrollWheel;
    e.scrollingDeltaX = deltaX;
    e.scrollingDeltaY = deltaY;
    e.scrollPhase = phase;
    deliverEvent(e);
}

void injectPressure(float pressure, int stage)
{
    Event e;
    e.type = EventType::pressure;
    e.pressure = pressure;
    e.stage = stage;
    deliverEvent(e);
}

// ---- The simulated trackpad ----

namespace {

struct Trackpad
{
    QList<Touch> fingers; // resting on the pad, in the order they landed
    quint64 nextIdentity = 1;
};

Trackpad &trackpad()
{
    static Trackpad pad;
    return pad;
}

QPointF clampToPad(const QPointF &p)
{
    return QPointF(std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0));
}

// Sends one gesture event with every finger, then forgets lifted fingers and makes the rest
// stationary for the next frame.
void sendFrame(EventType type)
{
    Event e;
    e.type = type;
    e.touches = trackpad().fingers;
    QList<Touch> &fingers = trackpad().fingers;
    fingers.erase(std::remove_if(fingers.begin(), fingers.end(),
                                 [](const Touch &t) { return t.phase & (TouchPhase::ended | TouchPhase::cancelled); }),
                  fingers.end());
    for (Touch &t : fingers)
        t.phase = TouchPhase::stationary;
    deliverEvent(e);
}

} // namespace

QList<quint64> trackpadTouchDown(const QList<QPointF> &positions, EventType type)
{
    QList<quint64> identities;
    for (const QPointF &p : positions) {
        Touch t;
        t.identity = trackpad().nextIdentity++;
        t.phase = TouchPhase::began;
        t.normalizedPosition = clampToPad(p);
        trackpad().fingers.append(t);
        identities.append(t.identity);
    }
    if (!positions.isEmpty())
        sendFrame(type);
    return identities;
}

quint64 trackpadFingerDown(const QPointF &position, EventType type)
{
    return trackpadTouchDown({position}, type).value(0);
}

void trackpadFingerMove(quint64 identity, const QPointF &position)
{
    bool found = false;
    for (Touch &t : trackpad().fingers)
        if (t.identity == identity) {
            t.phase = TouchPhase::moved;
            t.normalizedPosition = clampToPad(position);
            found = true;
        }
    if (found)
        sendFrame(EventType::gesture);
}

void trackpadFingerUp(quint64 identity)
{
    bool found = false;
    for (Touch &t : trackpad().fingers)
        if (t.identity == identity) {
            t.phase = TouchPhase::ended;
            found = true;
        }
    if (found)
        sendFrame(EventType::gesture);
}

void trackpadLiftAll()
{
    if (trackpad().fingers.isEmpty())
        return;
    for (Touch &t : trackpad().fingers)
        t.phase = TouchPhase::ended;
    sendFrame(EventType::gesture);
}

QList<Touch> trackpadTouches() { return trackpad().fingers; }

void trackpadTap(int fingers)
{
    QList<QPointF> positions;
    for (int i = 0; i < fingers; ++i)
        positions.append(QPointF((i + 1.0) / (fingers + 1.0), 0.5));
    trackpadTouchDown(positions);
    trackpadLiftAll();
}

void trackpadSwipe(double deltaX)
{
    const QList<quint64> two = trackpadTouchDown({QPointF(0.45, 0.5), QPointF(0.55, 0.5)});
    injectScroll(deltaX / 2, 0.0, ScrollPhase::changed);
    injectScroll(deltaX - deltaX / 2, 0.0, ScrollPhase::changed);
    for (quint64 finger : two)
        trackpadFingerUp(finger);
}

QPointF trackpadPositionAt(const QPointF &pointInPicture, const QSizeF &pictureSize)
{
    if (pictureSize.width() < 1 || pictureSize.height() < 1)
        return QPointF(0.5, 0.5);
    const double x = std::clamp(std::floor(pointInPicture.x()), 0.0, pictureSize.width() - 1);
    const double y = std::clamp(std::floor(pointInPicture.y()), 0.0, pictureSize.height() - 1);
    // Pictures run from the top-left corner, the pad from the lower-left.
    return QPointF((x + 0.5) / pictureSize.width(), 1.0 - (y + 0.5) / pictureSize.height());
}

void TrackpadDrag::press(const QPointF &pointInPicture, const QSizeF &pictureSize)
{
    release();
    m_finger = trackpadFingerDown(trackpadPositionAt(pointInPicture, pictureSize));
}

void TrackpadDrag::move(const QPointF &pointInPicture, const QSizeF &pictureSize)
{
    if (m_finger)
        trackpadFingerMove(*m_finger, trackpadPositionAt(pointInPicture, pictureSize));
}

void TrackpadDrag::release()
{
    if (const std::optional<quint64> finger = std::exchange(m_finger, std::nullopt))
        trackpadFingerUp(*finger);
}

float pressureAfterHolding(qint64 heldMs)
{
    return float(std::clamp(double(heldMs) / kPressureRampMs, 0.0, 1.0));
}

void setHeldPressPacedByHand(bool byHand) { pressureRamp().setPacedByHand(byHand); }
void advanceHeldPress(qint64 ms) { pressureRamp().advance(ms); }
bool pressHeld() { return pressureRamp().holding(); }

void setRealInput(std::optional<bool> on)
{
    realInputOverride() = on;
    followRealInputSetting();
}

bool realInput()
{
    return !realFilter().isNull();
}

} // namespace sim
} // namespace platform
