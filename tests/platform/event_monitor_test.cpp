// Local event monitors of the simulated Mac: masks, swallowing, removal while events are handed
// out, the simulated trackpad's touch frames, Qt's real events turned into monitor events (only
// with the real-input setting), the OS facts the screens gate on, and the control panel.
#include "platform/power_sources.h"
#include "platform/event_monitor.h"
#include "platform/host.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/machine_fixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

namespace sim = platform::sim;
using platform::Event;
using platform::EventType;

// Installs a monitor for its lifetime and keeps what it saw.
struct Recorder
{
    explicit Recorder(platform::EventMask mask, bool swallow = false)
    {
        token = platform::addLocalMonitorForEvents(mask, [this, swallow](const Event &e) -> std::optional<Event> {
            seen.append(e);
            if (swallow)
                return std::nullopt;
            return e;
        });
    }
    ~Recorder() { platform::removeMonitor(token); }
    platform::MonitorToken token = 0;
    QList<Event> seen;
};

class EventMonitors : public SimulatedMac
{
protected:
    void TearDown() override
    {
        sim::trackpadLiftAll();
        sim::setRealInput(std::nullopt);
        SimulatedMac::TearDown();
    }
};

TEST_F(EventMonitors, MasksChooseTheKindsAndASwallowedEventGoesNoFurther)
{
    EXPECT_EQ(platform::EventMasks::keys, 5120u);
    EXPECT_EQ(platform::EventMasks::keysAndPointer, 5154u);
    EXPECT_EQ(platform::EventMasks::pressure, quint64(1) << 34);

    Recorder keys(platform::EventMasks::keys);
    Recorder pressure(platform::EventMasks::pressure, /*swallow=*/true);
    Recorder after(platform::EventMasks::pressure);
    sim::injectKeyDown(0, "a", platform::ModifierFlags::shift);
    sim::injectFlagsChanged(56, platform::ModifierFlags::shift);
    sim::injectMouse(EventType::leftMouseDown);
    sim::injectPressure(0.42f, 1);
    ASSERT_EQ(keys.seen.size(), 2);
    EXPECT_EQ(keys.seen[0].type, EventType::keyDown);
    EXPECT_EQ(keys.seen[0].characters, "a");
    EXPECT_EQ(keys.seen[1].type, EventType::flagsChanged);
    EXPECT_EQ(keys.seen[1].modifierFlags, platform::ModifierFlags::shift);
    ASSERT_EQ(pressure.seen.size(), 1);
    EXPECT_FLOAT_EQ(pressure.seen[0].pressure, 0.42f);
    EXPECT_TRUE(after.seen.isEmpty()) << "the first pressure monitor swallowed it";
    EXPECT_FALSE(sim::deliverEvent(pressure.seen[0]).has_value());
}

TEST_F(EventMonitors, AMonitorRemovedByAnotherGetsNothingMore)
{
    platform::MonitorToken second = 0;
    int secondCalls = 0;
    const platform::MonitorToken first = platform::addLocalMonitorForEvents(platform::EventMasks::keys, [&](const Event &e) {
        platform::removeMonitor(second);
        return std::optional<Event>(e);
    });
    second = platform::addLocalMonitorForEvents(platform::EventMasks::keys, [&](const Event &e) {
        ++secondCalls;
        return std::optional<Event>(e);
    });
    sim::injectKeyDown(0);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(sim::monitorCount(platform::EventMasks::keys), 1);
    platform::removeMonitor(first);
    platform::removeMonitor(first); // twice is harmless
    EXPECT_EQ(sim::monitorCount(platform::EventMasks::keys), 0);
}

TEST_F(EventMonitors, TrackpadFramesCarryEveryFingerWithItsPhase)
{
    Recorder touches(platform::EventMasks::touchesAndScroll);
    const QList<quint64> two = sim::trackpadTouchDown({QPointF(0.2, 0.3), QPointF(1.4, -0.2)});
    const quint64 third = sim::trackpadFingerDown(QPointF(0.5, 0.5), EventType::swipe);
    sim::trackpadFingerMove(two[0], QPointF(0.25, 0.35));
    sim::trackpadFingerUp(two[1]);
    sim::trackpadLiftAll();
    ASSERT_EQ(touches.seen.size(), 5);

    const auto phases = [](const Event &e) {
        QList<unsigned> p;
        for (const platform::Touch &t : e.touches)
            p.append(t.phase);
        return p;
    };
    using namespace platform::TouchPhase;
    EXPECT_EQ(phases(touches.seen[0]), (QList<unsigned>{began, began}));
    EXPECT_EQ(touches.seen[0].touches[1].normalizedPosition, QPointF(1.0, 0.0)) << "kept on the pad";
    EXPECT_EQ(touches.seen[1].type, EventType::swipe);
    EXPECT_EQ(phases(touches.seen[1]), (QList<unsigned>{stationary, stationary, began}));
    EXPECT_EQ(phases(touches.seen[2]), (QList<unsigned>{moved, stationary, stationary}));
    EXPECT_EQ(phases(touches.seen[3]), (QList<unsigned>{stationary, ended, stationary}));
    EXPECT_EQ(phases(touches.seen[4]), (QList<unsigned>{ended, ended}));
    EXPECT_EQ(touches.seen[3].touchesMatchingPhase(touching).size(), 2);
    EXPECT_TRUE(sim::trackpadTouches().isEmpty());
    Q_UNUSED(third);
}

TEST_F(EventMonitors, RealEventsOnlyWithTheSettingAndEachOnce)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Recorder all(~platform::EventMask(0));

    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_TRUE(all.seen.isEmpty()) << "simulated input is the default";

    sim::setRealInput(true);
    ASSERT_TRUE(sim::realInput());
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ShiftModifier);
    QTest::keyPress(window.windowHandle(), Qt::Key_Control);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(10, 20));
    QList<EventType> types;
    for (const Event &e : all.seen)
        types.append(e.type);
    // Shift goes down and up around the key; the click first moves the pointer there. A primary
    // press on the window's surface also presses the Force Touch trackpad: a reading of 0 at the
    // press and one at the release.
    const QList<EventType> expected{EventType::flagsChanged,  EventType::keyDown,       EventType::keyUp,
                                    EventType::flagsChanged,  EventType::flagsChanged,  EventType::mouseMoved,
                                    EventType::leftMouseDown, EventType::pressure,      EventType::leftMouseUp,
                                    EventType::pressure,      EventType::rightMouseDown, EventType::rightMouseUp};
    ASSERT_EQ(types, expected);
    EXPECT_EQ(all.seen[1].modifierFlags & platform::ModifierFlags::shift, platform::ModifierFlags::shift);
    EXPECT_EQ(all.seen[4].qtKey, int(Qt::Key_Control));
    EXPECT_EQ(all.seen[6].locationInWindow, QPointF(10, 20));
    QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
    // Events without a scan code get the Mac key code by their Qt key.
    EXPECT_EQ(all.seen[0].keyCode, 56) << "Shift";
    EXPECT_EQ(all.seen[1].keyCode, 0) << "A";
    EXPECT_EQ(all.seen[4].keyCode, 59) << "Control";

    // Events from the X server carry the physical key: the scan code decides, so the right Shift
    // is told from the left one and the key at A's place stays A on any layout.
    all.seen.clear();
    const quint32 x11RightShift = 54 + 8, x11KeyA = 30 + 8;
    QKeyEvent rightShift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, x11RightShift, 0, 0);
    QKeyEvent azertyA(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, x11KeyA, 0, 0, QStringLiteral("q"));
    QCoreApplication::sendEvent(window.windowHandle(), &rightShift);
    QCoreApplication::sendEvent(window.windowHandle(), &azertyA);
    ASSERT_EQ(all.seen.size(), 2);
    EXPECT_EQ(all.seen[0].type, EventType::flagsChanged);
    EXPECT_EQ(all.seen[0].keyCode, 60);
    EXPECT_EQ(all.seen[1].keyCode, 0);

    // Trackpad touches from Qt: positions turned to run from the lower-left corner.
    all.seen.clear();
    std::unique_ptr<QPointingDevice> pad(QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad));
    QTest::touchEvent(window.windowHandle(), pad.get()).press(0, QPoint(50, 25)).press(1, QPoint(150, 75));
    QTest::touchEvent(window.windowHandle(), pad.get()).move(0, QPoint(60, 25)).stationary(1);
    QTest::touchEvent(window.windowHandle(), pad.get()).release(0, QPoint(60, 25)).release(1, QPoint(150, 75));
    // (Qt may also move the pointer along with the first finger.)
    all.seen.removeIf([](const Event &e) { return e.type != EventType::gesture; });
    ASSERT_EQ(all.seen.size(), 3);
    EXPECT_EQ(all.seen[0].type, EventType::gesture);
    ASSERT_EQ(all.seen[0].touches.size(), 2);
    EXPECT_EQ(all.seen[0].touches[0].phase, platform::TouchPhase::began);
    // Qt's test touches carry no pad position, (0, 0): its top-left corner, the top of the pad.
    EXPECT_EQ(all.seen[0].touches[0].normalizedPosition, QPointF(0.0, 1.0));
    EXPECT_EQ(all.seen[1].touchesMatchingPhase(platform::TouchPhase::moved).size(), 1);
    EXPECT_EQ(all.seen[2].touchesMatchingPhase(platform::TouchPhase::ended).size(), 2);

    // Without the setting the filter goes again.
    all.seen.clear();
    sim::setRealInput(false);
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    EXPECT_TRUE(all.seen.isEmpty());
}

TEST_F(EventMonitors, OsFactsFromTheProfile)
{
    const struct
    {
        int major, minor, patch;
        bool atLeast10_10_3, atLeast10_12_2, atLeast10_14;
    } cases[] = {
        {10, 10, 2, false, false, false}, {10, 10, 3, true, false, false}, {10, 12, 2, true, true, false},
        {10, 13, 6, true, true, false},   {10, 14, 0, true, true, true},   {14, 2, 1, true, true, true},
    };
    for (const auto &c : cases) {
        sim::setOsVersion(c.major, c.minor, c.patch);
        EXPECT_EQ(platform::osVersionAtLeast(10, 10, 3), c.atLeast10_10_3) << c.major << "." << c.minor;
        EXPECT_EQ(platform::osVersionAtLeast(10, 12, 2), c.atLeast10_12_2) << c.major << "." << c.minor;
        EXPECT_EQ(platform::osVersionAtLeast(10, 14), c.atLeast10_14) << c.major << "." << c.minor;
    }
    sim::setDarkAppearance(true);
    EXPECT_TRUE(platform::isDarkAppearance());
    sim::setDarkAppearance(false);
    EXPECT_FALSE(platform::isDarkAppearance());
}

TEST_F(EventMonitors, ControlPanelTouchesTheTrackpad)
{
    QWidget *panel = sim::openControlPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(sim::openControlPanel(), panel) << "one panel";
    Recorder touches(platform::EventMasks::touchesAndScroll);

    auto *fingers = panel->findChild<QSpinBox *>("trackpadFingers");
    ASSERT_NE(fingers, nullptr);
    EXPECT_EQ(fingers->value(), 5);
    panel->findChild<QPushButton *>("trackpadTouch")->click();
    ASSERT_EQ(touches.seen.size(), 2);
    EXPECT_EQ(touches.seen[0].touchesMatchingPhase(platform::TouchPhase::began).size(), 5);
    EXPECT_EQ(touches.seen[1].touchesMatchingPhase(platform::TouchPhase::ended).size(), 5);

    touches.seen.clear();
    panel->findChild<QPushButton *>("trackpadSwipeLeft")->click();
    double sum = 0;
    for (const Event &e : touches.seen)
        if (e.type == EventType::scrollWheel)
            sum += e.scrollingDeltaX;
    EXPECT_LT(sum, -500.0);

    // The charger: plugged in, the machine runs on external power; unplugged, on its battery.
    auto *plug = panel->findChild<QPushButton *>("chargerPlug");
    auto *unplug = panel->findChild<QPushButton *>("chargerUnplug");
    ASSERT_NE(plug, nullptr);
    ASSERT_NE(unplug, nullptr);
    const bool plugged = platform::powerSources().externalPowerAdapterDetails().has_value();
    plug->click();
    EXPECT_TRUE(platform::powerSources().externalPowerAdapterDetails().has_value());
    EXPECT_EQ(platform::powerSources().timeRemainingEstimate(), platform::kTimeRemainingUnlimited);
    unplug->click();
    EXPECT_FALSE(platform::powerSources().externalPowerAdapterDetails().has_value());
    EXPECT_NE(platform::powerSources().timeRemainingEstimate(), platform::kTimeRemainingUnlimited);
    if (plugged)
        plug->click();

    // Using the panel is no input of the simulated Mac.
    sim::setRealInput(true);
    Recorder pointer(platform::EventMasks::keysAndPointer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(pointer.seen.isEmpty());
    panel->close();
}

} // namespace
