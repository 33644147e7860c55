// The simulated Mac's control panel: a small window of the stand-in where a person does to the
// simulated Mac what they would do to a real one. It calls the same control interface the tests
// use; the program's own windows never know it is there. Each kind of hardware has a section
// below (a function that builds its group box), listed in sections().
#include "platform/event_monitor.h"
#include "platform/host.h"
#include "platform/power_sources.h"
#include "platform/sim_control.h"
#include "platform/sim_audio_control.h"
#include "platform/sim_control_panel.h"
#include "platform/user_defaults.h"
#include "platform/screens.h"
#include "platform/sim_machine.h"
#include "platform/sim_sensors_control.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace platform::sim {
namespace {

QPointer<QWidget> &panel()
{
    static QPointer<QWidget> window;
    return window;
}

// The trackpad's surface: a mouse drag on it is one finger moving across the pad, so sweeping it
// reaches every part of the pad. The finger shows where it rests.
class TrackpadSurface final : public QWidget
{
public:
    TrackpadSurface()
    {
        setObjectName(QStringLiteral("trackpadSurface"));
        setFixedSize(300, 190);
        setCursor(Qt::CrossCursor);
        setToolTip(QStringLiteral("Drag with the mouse: one finger moves across the trackpad."));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 150, 158), 1));
        p.setBrush(QColor(222, 222, 228));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (m_drag.pressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(70, 130, 220, 180));
            p.drawEllipse(m_at, 11, 11);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_drag.press(event->position(), size());
        follow(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_drag.move(event->position(), size());
        follow(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_drag.release();
        update();
    }

private:
    void follow(const QPointF &at)
    {
        m_at = QPointF(std::clamp(at.x(), 0.0, double(width())), std::clamp(at.y(), 0.0, double(height())));
        update();
    }

    TrackpadDrag m_drag;
    QPointF m_at;
};

// The trackpad: its surface, fingers landing together and lifting (the five-finger touch), and
// two-finger swipes.
QWidget *trackpadSection()
{
    auto *box = new QGroupBox(QStringLiteral("Trackpad"));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new TrackpadSurface, 0, Qt::AlignHCenter);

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

// One external display's row: its state and the buttons that attach and detach it.
void addDisplayRow(QGridLayout *grid, const QString &key, const QString &title, const QString &attachTitle,
                   const QString &detachTitle, const std::function<bool()> &attached,
                   const std::function<void()> &attach, const std::function<void()> &detach)
{
    const int row = grid->rowCount();
    auto *name = new QLabel(title);
    name->setWordWrap(true);
    auto *state = new QLabel;
    state->setObjectName(QStringLiteral("displayState_") + key);
    auto *on = new QPushButton(attachTitle);
    on->setObjectName(QStringLiteral("displayAttach_") + key);
    auto *off = new QPushButton(detachTitle);
    off->setObjectName(QStringLiteral("displayDetach_") + key);
    const auto show = [state, on, off, attached] {
        const bool now = attached();
        state->setText(now ? QStringLiteral("connected") : QStringLiteral("not connected"));
        on->setEnabled(!now);
        off->setEnabled(now);
    };
    QObject::connect(on, &QPushButton::clicked, state, [attach, show] {
        attach();
        show();
    });
    QObject::connect(off, &QPushButton::clicked, state, [detach, show] {
        detach();
        show();
    });
    show();
    grid->addWidget(name, row, 0);
    grid->addWidget(state, row, 1);
    grid->addWidget(on, row, 2);
    grid->addWidget(off, row, 3);
}

// External displays: those the machine's profile has attached (a desktop's monitor, a Sidecar or
// AirPlay display), each disconnected and connected again, and a monitor on the HDMI port.
QWidget *displaySection()
{
    auto *box = new QGroupBox(QStringLiteral("External displays"));
    auto *grid = new QGridLayout(box);
    grid->setColumnStretch(0, 1);
    for (const ProfileDisplay &display : profileExternalDisplays()) {
        const quint32 id = display.screen.displayID;
        addDisplayRow(grid, QString::number(id), display.name, QStringLiteral("Connect"),
                      QStringLiteral("Disconnect"), [id] { return profileDisplayConnected(id); },
                      [id] { connectProfileDisplay(id); }, [id] { disconnectProfileDisplay(id); });
    }
    const ExternalDisplay monitor = hdmiMonitor();
    const quint32 id = monitor.screen.displayID;
    addDisplayRow(grid, QStringLiteral("hdmi"), QStringLiteral("HDMI monitor (%1)").arg(monitor.name),
                  QStringLiteral("Plug in"), QStringLiteral("Unplug"),
                  [id] { return pluggedExternalDisplays().contains(id); },
                  [monitor] { plugExternalDisplay(monitor); }, [id] { unplugExternalDisplay(id); });
    return box;
}

// The charger: plugged in, the machine runs on external power from the same 96 W, 20 V adapter
// ("pd charger") whatever the profile says; unplugged, it runs on its battery again.
QWidget *chargerSection()
{
    auto *box = new QGroupBox(QStringLiteral("Charger"));
    auto *layout = new QHBoxLayout(box);
    auto *state = new QLabel;
    state->setObjectName(QStringLiteral("chargerState"));
    const auto show = [state] {
        const bool plugged = powerSources().externalPowerAdapterDetails().has_value();
        state->setText(plugged ? QStringLiteral("plugged in") : QStringLiteral("unplugged"));
    };
    auto *plug = new QPushButton(QStringLiteral("Plug in"));
    plug->setObjectName(QStringLiteral("chargerPlug"));
    QObject::connect(plug, &QPushButton::clicked, box, [show] {
        setExternalPower(QVariantMap{{QStringLiteral("Watts"), 96}, {QStringLiteral("Current"), 4990},
                                     {QStringLiteral("Voltage"), 20000},
                                     {QStringLiteral("Description"), QStringLiteral("pd charger")}});
        show();
    });
    auto *unplug = new QPushButton(QStringLiteral("Unplug"));
    unplug->setObjectName(QStringLiteral("chargerUnplug"));
    QObject::connect(unplug, &QPushButton::clicked, box, [show] {
        setExternalPower(std::nullopt);
        show();
    });
    show();
    layout->addWidget(state, 1);
    layout->addWidget(plug);
    layout->addWidget(unplug);
    return box;
}

// The SD card slot: a card inserted and removed (nothing to do on a Mac without a reader).
QWidget *sdCardSection()
{
    auto *box = new QGroupBox(QStringLiteral("SD card"));
    auto *layout = new QHBoxLayout(box);
    auto *state = new QLabel;
    state->setObjectName(QStringLiteral("sdCardState"));
    auto *insert = new QPushButton(QStringLiteral("Insert card"));
    insert->setObjectName(QStringLiteral("insertSdCard"));
    auto *remove = new QPushButton(QStringLiteral("Remove card"));
    remove->setObjectName(QStringLiteral("removeSdCard"));
    const auto show = [state, insert, remove] {
        const bool reader = hasSdCardReader();
        const bool inserted = sdCardInserted();
        state->setText(!reader ? QStringLiteral("no card reader") : inserted ? QStringLiteral("card in") : QStringLiteral("empty"));
        insert->setEnabled(reader && !inserted);
        remove->setEnabled(reader && inserted);
    };
    QObject::connect(insert, &QPushButton::clicked, box, [show] {
        insertSdCard();
        show();
    });
    QObject::connect(remove, &QPushButton::clicked, box, [show] {
        removeSdCard();
        show();
    });
    show();
    layout->addWidget(state);
    layout->addWidget(insert);
    layout->addWidget(remove);
    return box;
}

// The trackpad's secondary-click setting of the system preferences.
QWidget *secondaryClickSection()
{
    auto *box = new QGroupBox(QStringLiteral("Secondary click"));
    auto *layout = new QHBoxLayout(box);
    auto *setting = new QComboBox;
    setting->setObjectName(QStringLiteral("secondaryClickSetting"));
    setting->addItem(QStringLiteral("Two fingers (0)"), 0);
    setting->addItem(QStringLiteral("Bottom-left corner (1)"), 1);
    setting->addItem(QStringLiteral("Bottom-right corner (2)"), 2);
    setting->addItem(QStringLiteral("Not set"), QVariant());
    const QString suite = QStringLiteral("com.apple.AppleMultitouchTrackpad");
    const QString key = QStringLiteral("TrackpadCornerSecondaryClick");
    const QVariant now = userDefaults().value(suite, key);
    setting->setCurrentIndex(now.isValid() ? std::clamp(now.toInt(), 0, 3) : 3);
    QObject::connect(setting, &QComboBox::currentIndexChanged, box, [setting, suite, key] {
        const QVariant value = setting->currentData();
        if (value.isValid())
            userDefaults().setValue(suite, key, value);
        else
            userDefaults().removeValue(suite, key);
    });
    layout->addWidget(setting);
    return box;
}

// The Force Touch trackpad: a press at a chosen pressure (a held mouse press on the program's
// window does the same, rising with the time held).
QWidget *forceTouchSection()
{
    auto *box = new QGroupBox(QStringLiteral("Force Touch"));
    auto *layout = new QHBoxLayout(box);
    auto *pressure = new QSlider(Qt::Horizontal);
    pressure->setObjectName(QStringLiteral("forceTouchPressure"));
    pressure->setRange(0, 100);
    pressure->setToolTip(QStringLiteral("Press the trackpad with this pressure (0 to 1). A held mouse "
                                        "press on the program's window presses ever harder."));
    auto *value = new QLabel(QStringLiteral("0.00"));
    QObject::connect(pressure, &QSlider::valueChanged, box, [value](int v) {
        value->setText(QString::number(v / 100.0, 'f', 2));
        injectPressure(float(v / 100.0), v >= 100 ? 2 : 1);
    });
    QObject::connect(pressure, &QSlider::sliderReleased, box, [pressure] {
        pressure->setValue(0);
    });
    layout->addWidget(pressure, 1);
    layout->addWidget(value);
    return box;
}

// The fingerprint sensor: its state, and the finger at a prompt that is up.
QWidget *touchIdSection()
{
    auto *box = new QGroupBox(QStringLiteral("Touch ID"));
    auto *layout = new QVBoxLayout(box);
    auto *state = new QComboBox;
    state->setObjectName(QStringLiteral("touchIdState"));
    const PolicyCheck now = biometrics().canEvaluatePolicy(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics);
    const QList<std::pair<QString, PolicyCheck>> states{
        {QStringLiteral("Ready"), {true, 0}},
        {QStringLiteral("No login password (-5)"), {false, -5}},
        {QStringLiteral("No finger enrolled (-7)"), {false, -7}},
        {QStringLiteral("Locked out (-8)"), {false, -8}},
        {QStringLiteral("No sensor (-6)"), {false, -6}},
    };
    for (const auto &[title, check] : states) {
        state->addItem(title, check.errorCode);
        if (check.canEvaluate == now.canEvaluate && check.errorCode == now.errorCode)
            state->setCurrentIndex(state->count() - 1);
    }
    QObject::connect(state, &QComboBox::currentIndexChanged, box, [state] {
        const int code = state->currentData().toInt();
        setPolicyCheck(AuthPolicy::DeviceOwnerAuthenticationWithBiometrics, {code == 0, code});
    });
    layout->addWidget(state);

    auto *prompt = new QLabel(QStringLiteral("No prompt"));
    prompt->setObjectName(QStringLiteral("touchIdPrompt"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto *answers = new QHBoxLayout;
    QList<QPushButton *> buttons;
    const QList<std::pair<QString, int>> choices{{QStringLiteral("Touch"), 0},
                                                 {QStringLiteral("Wrong finger"), -1},
                                                 {QStringLiteral("Cancel"), -2},
                                                 {QStringLiteral("Use Password"), -3}};
    for (const auto &[title, code] : choices) {
        auto *button = new QPushButton(title);
        button->setObjectName(QStringLiteral("touchIdAnswer%1").arg(code));
        const int answer = code;
        QObject::connect(button, &QPushButton::clicked, box, [answer] { answerAuthentication(answer); });
        answers->addWidget(button);
        buttons.append(button);
    }
    layout->addLayout(answers);
    // The prompt is the system's: the panel shows it while it is up.
    auto *poll = new QTimer(box);
    QObject::connect(poll, &QTimer::timeout, box, [prompt, buttons] {
        const QStringList pending = pendingAuthentications();
        prompt->setText(pending.isEmpty() ? QStringLiteral("No prompt")
                                          : QStringLiteral("Prompt: \"%1\"").arg(pending.first()));
        for (QPushButton *button : buttons)
            button->setEnabled(!pending.isEmpty());
    });
    poll->start(200);
    return box;
}

// The Mac's fn key. A PC keyboard keeps its own Fn key to itself; the key that sends XF86WakeUp
// (many notebooks' Fn) reaches the Mac as fn, and the button presses and releases it.
QWidget *keyboardSection()
{
    auto *box = new QGroupBox(QStringLiteral("Keyboard"));
    auto *layout = new QHBoxLayout(box);
    auto *note = new QLabel(QStringLiteral("fn: the key that sends XF86WakeUp, or"));
    note->setObjectName(QStringLiteral("fnKeyNote"));
    note->setWordWrap(true);
    auto *fn = new QPushButton(QStringLiteral("Press fn"));
    fn->setObjectName(QStringLiteral("fnKey"));
    QObject::connect(fn, &QPushButton::clicked, box, [] {
        constexpr int kFnKeyCode = 63;
        injectFlagsChanged(kFnKeyCode, ModifierFlags::function);
        injectFlagsChanged(kFnKeyCode, 0);
    });
    layout->addWidget(note, 1);
    layout->addWidget(fn);
    return box;
}

// The keyboard backlight's brightness keys (XF86KbdBrightnessUp/Down on this keyboard do the same).
QWidget *keyboardBacklightSection()
{
    auto *box = new QGroupBox(QStringLiteral("Keyboard backlight"));
    auto *layout = new QHBoxLayout(box);
    auto *down = new QPushButton(QStringLiteral("Darker"));
    down->setObjectName(QStringLiteral("keyboardBacklightDown"));
    auto *up = new QPushButton(QStringLiteral("Brighter"));
    up->setObjectName(QStringLiteral("keyboardBacklightUp"));
    auto *level = new QLabel;
    const auto show = [level] { level->setText(QStringLiteral("%1%").arg(keyboardBacklightPercent())); };
    show();
    QObject::connect(down, &QPushButton::clicked, box, [show] {
        pressKeyboardBrightnessKey(false);
        show();
    });
    QObject::connect(up, &QPushButton::clicked, box, [show] {
        pressKeyboardBrightnessKey(true);
        show();
    });
    auto *poll = new QTimer(box);
    QObject::connect(poll, &QTimer::timeout, box, show);
    poll->start(250);
    layout->addWidget(down);
    layout->addWidget(up);
    layout->addWidget(level);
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

// Sound: headphones plugged into the jack or not (the output's data source).
QWidget *soundSection()
{
    auto *box = new QGroupBox(QStringLiteral("Sound"));
    auto *layout = new QVBoxLayout(box);
    auto *plug = new QPushButton(QStringLiteral("Headphones plugged in"));
    plug->setObjectName(QStringLiteral("headphonesPlugged"));
    plug->setCheckable(true);
    plug->setChecked(outputDataSource() == kDataSourceHeadphones);
    plug->setToolTip(QStringLiteral("Plugs headphones into the headphone jack, or pulls them out."));
    QObject::connect(plug, &QPushButton::toggled, box, [](bool in) {
        setOutputDataSource(in ? kDataSourceHeadphones : kDataSourceInternalSpeaker);
    });
    layout->addWidget(plug);
    return box;
}

// A hand passed over the ambient light sensor: the light falls to almost dark, stays a moment and
// comes back to what it was, a step every kStepMs, as a program reading the sensor sees a hand.
class HandOverSensor final : public QObject
{
public:
    HandOverSensor(QObject *parent, std::function<void(double)> setLight)
        : QObject(parent), m_setLight(std::move(setLight))
    {
        m_timer.setInterval(kStepMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_levels.isEmpty())
                m_timer.stop();
            else
                m_setLight(m_levels.takeFirst());
        });
    }
    void pass()
    {
        if (m_timer.isActive())
            return;
        const double from = ambientLight();
        m_levels.clear();
        for (int i = 1; i <= kSteps; ++i)
            m_levels.append(std::round(from + (kDark - from) * i / kSteps));
        for (int i = 0; i < kHoldSteps; ++i)
            m_levels.append(kDark);
        for (int i = 1; i < kSteps; ++i)
            m_levels.append(std::round(kDark + (from - kDark) * i / kSteps));
        m_levels.append(from);
        m_timer.start();
    }
    // The person taking the slider ends the hand's pass.
    void stop()
    {
        m_timer.stop();
        m_levels.clear();
    }

private:
    static constexpr int kStepMs = 60;
    static constexpr int kSteps = 8;
    static constexpr int kHoldSteps = 5;
    static constexpr double kDark = 2;

    std::function<void(double)> m_setLight;
    QTimer m_timer;
    QList<double> m_levels;
};

// The light falling on the ambient light sensor, 0 to 1000 lux; the reading shown is the sensor's,
// as the light sensor exam shows it.
QWidget *lightSection()
{
    auto *box = new QGroupBox(QStringLiteral("Ambient light"));
    auto *layout = new QHBoxLayout(box);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("ambientLight"));
    slider->setRange(0, 1000);
    slider->setValue(int(ambientLight()));
    auto *value = new QLabel;
    value->setObjectName(QStringLiteral("ambientLightReading"));
    value->setMinimumWidth(70);
    const auto show = [value] { value->setText(QStringLiteral("%1 lx").arg(QString::number(ambientLight()))); };
    show();
    QObject::connect(slider, &QSlider::valueChanged, box, [show](int lux) {
        setAmbientLight(lux);
        show();
    });
    auto *cover = new QPushButton(QStringLiteral("Cover"));
    cover->setObjectName(QStringLiteral("ambientLightCover"));
    cover->setToolTip(QStringLiteral("A hand over the sensor: almost dark, then back."));
    auto *hand = new HandOverSensor(box, [slider, show](double lux) {
        setAmbientLight(lux);
        const QSignalBlocker quiet(slider);
        slider->setValue(int(lux));
        show();
    });
    QObject::connect(cover, &QPushButton::clicked, hand, [hand] { hand->pass(); });
    QObject::connect(slider, &QSlider::sliderPressed, hand, [hand] { hand->stop(); });
    layout->addWidget(slider, 1);
    layout->addWidget(value);
    layout->addWidget(cover);
    return box;
}

// Bluetooth: a device nearby answers the running inquiries.
QWidget *bluetoothSection()
{
    auto *box = new QGroupBox(QStringLiteral("Bluetooth"));
    auto *layout = new QHBoxLayout(box);
    auto *answer = new QPushButton(QStringLiteral("A device nearby answers"));
    answer->setObjectName(QStringLiteral("bluetoothAnswer"));
    answer->setToolTip(QStringLiteral("A discoverable keyboard answers every inquiry running now."));
    QObject::connect(answer, &QPushButton::clicked, box, [] {
        bluetoothDeviceAnswers({QStringLiteral("Magic Keyboard"), QStringLiteral("04-4b-ed-77-88-99"), false});
    });
    layout->addWidget(answer);
    return box;
}

// Location: the machine moves to the next of its places.
QWidget *locationSection()
{
    auto *box = new QGroupBox(QStringLiteral("Location"));
    auto *layout = new QHBoxLayout(box);
    auto *place = new QLabel(QStringLiteral("place %1 of %2").arg(currentPlace() + 1).arg(placeCount()));
    auto *move = new QPushButton(QStringLiteral("Move on"));
    move->setObjectName(QStringLiteral("locationMove"));
    QObject::connect(move, &QPushButton::clicked, box, [place] {
        const int now = moveToPlace(currentPlace() + 1);
        place->setText(QStringLiteral("place %1 of %2").arg(now + 1).arg(placeCount()));
    });
    layout->addWidget(place, 1);
    layout->addWidget(move);
    return box;
}

// The panel keeps a column at the right of the primary screen's usable area (the program's
// windows fit into what is left, screenVisibleFrame), and places its frame, title bar and borders
// included, in that column: at once, and again once a window manager has put its frame around it.
constexpr int kPanelColumn = 460;
constexpr int kPanelGap = 8;

bool panelWanted()
{
    return panel() || qEnvironmentVariable("TESSIV_CONTROL_PANEL").trimmed() == QLatin1String("1");
}

class ColumnFitter final : public QObject
{
public:
    explicit ColumnFitter(QWidget *window) : QObject(window), m_window(window)
    {
        fit();
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Move
                                    || event->type() == QEvent::Resize) && margins() != m_margins)
            fit();
        return false;
    }

private:
    QMargins margins() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect client = m_window->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    }
    void fit()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QRect column(area.right() - kPanelColumn + 1 + kPanelGap, area.top(), kPanelColumn - kPanelGap,
                           area.height());
        m_margins = margins();
        m_window->setGeometry(column.marginsRemoved(m_margins));
    }

    QWidget *m_window;
    QMargins m_margins;
};

using SectionMaker = QWidget *(*)();

const QList<SectionMaker> &sections()
{
    static const QList<SectionMaker> makers{trackpadSection, secondaryClickSection, forceTouchSection,
                                             touchIdSection, keyboardSection, keyboardBacklightSection, soundSection,
                                             usbSection, displaySection, sdCardSection, chargerSection,
                                             lightSection, bluetoothSection, locationSection};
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
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    // The sections scroll where the column is shorter than they are.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("controlPanelSections"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *profile = new QLabel(currentProfileFile().section(QLatin1Char('/'), -1));
    profile->setObjectName(QStringLiteral("profileName"));
    layout->addWidget(profile);
    for (SectionMaker make : sections())
        layout->addWidget(make());
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    new ColumnFitter(window);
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

QRect screenVisibleFrame(const QScreen *screen)
{
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    if (screen != QGuiApplication::primaryScreen())
        return area;
    if (sim::panelWanted())
        area.setRight(area.right() - sim::kPanelColumn);
    if (sim::onMachine([](sim::MachineState &s) { return s.touchBar; }))
        area.setBottom(area.bottom() - sim::kTouchBarStripHeight);
    return area;
}

void applicationDidFinishLaunching()
{
    if (qEnvironmentVariable("TESSIV_CONTROL_PANEL").trimmed() == QLatin1String("1"))
        sim::openControlPanel();
}

} // namespace platform
