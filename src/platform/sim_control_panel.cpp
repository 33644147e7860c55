// The simulated Mac's control panel: a small window of the stand-in where a person does to the
// simulated Mac what they would do to a real one. It calls the same control interface the tests
// use; the program's own windows never know it is there. Each kind of hardware has a section
// below (a function that builds its group box), listed in sections().
#include "platform/host.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/power_sources.h"
#include "platform/sim_sensors_control.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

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

// The charger: plugged in, the machine runs on external power with the profile's adapter (or a
// plain one); unplugged, it runs on its battery again.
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

// The light falling on the ambient light sensor, 0 to 1000 lux.
QWidget *lightSection()
{
    auto *box = new QGroupBox(QStringLiteral("Ambient light"));
    auto *layout = new QHBoxLayout(box);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("ambientLight"));
    slider->setRange(0, 1000);
    slider->setValue(int(ambientLight()));
    auto *value = new QLabel(QStringLiteral("%1 lx").arg(slider->value()));
    value->setMinimumWidth(60);
    QObject::connect(slider, &QSlider::valueChanged, box, [value](int lux) {
        setAmbientLight(lux);
        value->setText(QStringLiteral("%1 lx").arg(lux));
    });
    auto *cover = new QPushButton(QStringLiteral("Cover"));
    cover->setObjectName(QStringLiteral("ambientLightCover"));
    cover->setToolTip(QStringLiteral("A hand over the sensor: almost dark, then back."));
    QObject::connect(cover, &QPushButton::clicked, box, [slider] {
        slider->setValue(slider->value() > 20 ? 2 : 300);
    });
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

using SectionMaker = QWidget *(*)();

const QList<SectionMaker> &sections()
{
    static const QList<SectionMaker> makers{trackpadSection, chargerSection, lightSection, bluetoothSection,
                                            locationSection};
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
