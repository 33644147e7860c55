#pragma once
// Local event monitors: handlers that see the application's input events of the kinds their mask
// names before the application handles them, and return the event to let it go on (or nothing to
// swallow it). Event kinds carry the numbers the system gives them, and a mask is the set of
// (1 << kind) of the kinds wanted, so mask 5120 is key down plus modifier-flags changed.
//
// Trackpad touches arrive as gesture events carrying the set of touches resting on the trackpad,
// each with its phase and its position normalized to 0..1 from the trackpad's lower-left corner.
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    gesture = 29,
    swipe = 31,
    pressure = 34,
};

using EventMask = quint64;
constexpr EventMask eventMaskOf(EventType type) { return EventMask(1) << int(type); }

namespace EventMasks {
// Key down and modifier-flags changed.
constexpr EventMask keys = eventMaskOf(EventType::keyDown) | eventMaskOf(EventType::flagsChanged);
// The keys, left mouse down and mouse moved.
constexpr EventMask keysAndPointer = keys | eventMaskOf(EventType::leftMouseDown) | eventMaskOf(EventType::mouseMoved);
constexpr EventMask pressure = eventMaskOf(EventType::pressure);
// Trackpad touches and scrolling, as a view that accepts touches receives them.
constexpr EventMask touchesAndScroll = eventMaskOf(EventType::gesture) | eventMaskOf(EventType::swipe)
    | eventMaskOf(EventType::scrollWheel);
} // namespace EventMasks

// Modifier flags of an event (the device-independent bits).
namespace ModifierFlags {
constexpr quint64 capsLock = quint64(1) << 16;
constexpr quint64 shift = quint64(1) << 17;
constexpr quint64 control = quint64(1) << 18;
constexpr quint64 option = quint64(1) << 19;
constexpr quint64 command = quint64(1) << 20;
constexpr quint64 numericPad = quint64(1) << 21;
constexpr quint64 function = quint64(1) << 23;
} // namespace ModifierFlags

// Phases of a touch, as bits, so a set of phases is a mask (7: began, moved or stationary).
namespace TouchPhase {
constexpr unsigned began = 1u << 0;
constexpr unsigned moved = 1u << 1;
constexpr unsigned stationary = 1u << 2;
constexpr unsigned ended = 1u << 3;
constexpr unsigned cancelled = 1u << 4;
constexpr unsigned touching = began | moved | stationary;
constexpr unsigned any = touching | ended | cancelled;
} // namespace TouchPhase

struct Touch
{
    quint64 identity = 0;       // the same finger keeps its identity while it rests on the trackpad
    unsigned phase = TouchPhase::began;
    QPointF normalizedPosition; // 0..1 from the lower-left corner of the trackpad
};

// Phases of a scroll gesture on a trackpad (none for a mouse wheel).
enum class ScrollPhase { none, began, changed, ended };

struct Event
{
    EventType type = EventType::keyDown;
    quint64 modifierFlags = 0;

    // Key events. keyCode is the Mac virtual key code, -1 where the key has none known.
    int keyCode = -1;
    int qtKey = 0;
    quint32 nativeScanCode = 0;
    QString characters;
    bool isARepeat = false;

    // Mouse events: the position in the window's coordinates (points, origin top-left).
    QPointF locationInWindow;

    // Scroll events.
    double scrollingDeltaX = 0.0;
    double scrollingDeltaY = 0.0;
    ScrollPhase scrollPhase = ScrollPhase::none;

    // Pressure events: 0.0 .. 1.0, and the click stage (0, 1 or 2).
    float pressure = 0.0f;
    int stage = 0;

    // Gesture and swipe events: every touch on the trackpad at this moment.
    QList<Touch> touches;

    // The touches whose phase is in `phaseMask`.
    QList<Touch> touchesMatchingPhase(unsigned phaseMask) const;
};

using MonitorToken = quint64;
// Returns the event (changed or not) to let it go on, nothing to swallow it.
using MonitorHandler = std::function<std::optional<Event>(const Event &event)>;

// Adds a monitor of the main thread's events of the kinds in `mask`; returns its token (never 0).
MonitorToken addLocalMonitorForEvents(EventMask mask, MonitorHandler handler);
// Removes a monitor; a token already removed (or 0) is ignored. A monitor removed while events are
// being handed out gets no further event.
void removeMonitor(MonitorToken token);

} // namespace platform
