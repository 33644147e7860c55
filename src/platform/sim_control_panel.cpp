// The simulated Mac's control panel: a small window of the stand-in where a person does to the
// simulated Mac what they would do to a real one. It calls the same control interface the tests
// use; the program's own windows never know it is there. Each kind of hardware has a section
// below (a function that builds its group box), listed in sections().
#include "platform/host.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace platform::sim {
namespace {

QPointer<QWidget> &panel()
{
    static QPointer<QWidget> window;
    return window;
}

// The trackpad: fingers land together and lift (the five-finger touch), and two-finger swipes.
QWidget *trackpadSection()
{
    auto *box = new QGroupBox(QStringLiteral("Trackpad"));
    auto *layout = new QVBoxLayout(box);

    auto *touchRow = new QHBoxLayout;
    auto *fingers = new QSpinBox;
    fingers->setObjectName(QStringLiteral("trackpadFingers"));
    fingers->setRange(1, 10);
    fingers->setValue(5);
    fingers->setSuffix(QStringLiteral(" fingers"));
    auto *touch = new QPushButton(QStringLiteral("Touch"));
    touch->setObjectName(QStringLiteral("trackpadTouch"));
    touch->setToolTip(QStringLiteral("The fingers land on the trackpad together, then lift."));
    QObject::connect(touch, &QPushButton::clicked, box, [fingers] { trackpadTap(fingers->value()); });
    touchRow->addWidget(fingers);
    touchRow->addWidget(touch);
    layout->addLayout(touchRow);

    auto *swipeRow = new QHBoxLayout;
    auto *next = new QPushButton(QStringLiteral("Swipe left"));
    next->setObjectName(QStringLiteral("trackpadSwipeLeft"));
    next->setToolTip(QStringLiteral("Two fingers swipe to the left: the next exam."));
    QObject::connect(next, &QPushButton::clicked, box, [] { trackpadSwipe(-600.0); });
    auto *previous = new QPushButton(QStringLiteral("Swipe right"));
    previous->setObjectName(QStringLiteral("trackpadSwipeRight"));
    previous->setToolTip(QStringLiteral("Two fingers swipe to the right: the previous exam."));
    QObject::connect(previous, &QPushButton::clicked, box, [] { trackpadSwipe(600.0); });
    swipeRow->addWidget(next);
    swipeRow->addWidget(previous);
    layout->addLayout(swipeRow);
    return box;
}

// USB: plug a device into a port of the first USB controller, a hub with two devices behind it, or
// unplug what the panel plugged into a port. The port box moves on to the next free port after
// each plug, so pressing Plug in again and again fills one port after another.
QWidget *usbSection()
{
    auto *box = new QGroupBox(QStringLiteral("USB"));
    auto *layout = new QVBoxLayout(box);
    auto *row = new QHBoxLayout;
    auto *port = new QSpinBox;
    port->setObjectName(QStringLiteral("usbPort"));
    port->setRange(1, 15);
    port->setPrefix(QStringLiteral("port "));
    port->setValue(std::max(1, freeUsbPort()));
    auto *plug = new QPushButton(QStringLiteral("Plug in"));
    plug->setObjectName(QStringLiteral("usbPlug"));
    plug->setToolTip(QStringLiteral("A USB flash drive is plugged into this port."));
    auto *hub = new QPushButton(QStringLiteral("Plug hub"));
    hub->setObjectName(QStringLiteral("usbPlugHub"));
    hub->setToolTip(QStringLiteral("A hub with two devices behind it is plugged into this port."));
    auto *unplug = new QPushButton(QStringLiteral("Unplug"));
    unplug->setObjectName(QStringLiteral("usbUnplug"));
    unplug->setToolTip(QStringLiteral("What the panel plugged into this port is pulled out."));
    row->addWidget(port);
    row->addWidget(plug);
    row->addWidget(hub);
    row->addWidget(unplug);
    layout->addLayout(row);

    // What the panel plugged, by port (removing a hub removes what is behind it).
    auto plugged = std::make_shared<QHash<int, EntryId>>();
    const auto moveOn = [port] {
        if (const int next = freeUsbPort(); next > 0)
            port->setValue(next);
    };
    QObject::connect(plug, &QPushButton::clicked, box, [port, plugged, moveOn] {
        const int at = port->value();
        UsbDevice stick{QStringLiteral("USB Flash Drive"), 0x0781, 0x5567, at, false, kNoEntry, kNoEntry};
        if (const EntryId id = attachUsbDevice(stick); id != kNoEntry)
            plugged->insert(at, id);
        moveOn();
    });
    QObject::connect(hub, &QPushButton::clicked, box, [port, plugged, moveOn] {
        const int at = port->value();
        const EntryId hubId = attachUsbDevice({QStringLiteral("USB2.0 Hub"), 0x05E3, 0x0610, at, false, kNoEntry, kNoEntry});
        if (hubId == kNoEntry)
            return;
        plugged->insert(at, hubId);
        attachUsbDevice({QStringLiteral("USB Keyboard"), 0x046D, 0xC31C, 1, false, kNoEntry, hubId});
        attachUsbDevice({QStringLiteral("USB Optical Mouse"), 0x046D, 0xC077, 2, false, kNoEntry, hubId});
        moveOn();
    });
    QObject::connect(unplug, &QPushButton::clicked, box, [port, plugged] {
        if (const EntryId id = plugged->take(port->value()); id != kNoEntry)
            removeEntry(id);
    });
    return box;
}

using SectionMaker = QWidget *(*)();

const QList<SectionMaker> &sections()
{
    static const QList<SectionMaker> makers{trackpadSection, usbSection};
    return makers;
}

} // namespace

QWidget *openControlPanel()
{
    if (panel())
        return panel();
    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("SimulatedMacControlPanel"));
    window->setWindowTitle(QStringLiteral("Simulated Mac"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    auto *profile = new QLabel(currentProfileFile().section(QLatin1Char('/'), -1));
    profile->setObjectName(QStringLiteral("profileName"));
    layout->addWidget(profile);
    for (SectionMaker make : sections())
        layout->addWidget(make());
    layout->addStretch(1);
    window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - 20, area.top() + 60);
    }
    window->show();
    window->raise();
    panel() = window;
    return window;
}

QWidget *controlPanel() { return panel(); }

bool isControlPanelWindow(const QObject *object)
{
    const QWidget *window = panel();
    return window && window->windowHandle() && object == window->windowHandle();
}

} // namespace platform::sim

namespace platform {

void applicationDidFinishLaunching()
{
    if (qEnvironmentVariable("TESSIV_CONTROL_PANEL").trimmed() == QLatin1String("1"))
        sim::openControlPanel();
}

} // namespace platform
