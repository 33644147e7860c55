// The simulated Mac's control panel: a small window of the stand-in where a person does to the
// simulated Mac what they would do to a real one. It calls the same control interface the tests
// use; the program's own windows never know it is there. Each kind of hardware has a section
// below (a function that builds its group box), listed in sections().
#include "platform/host.h"
#include "platform/power_sources.h"
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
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

// The power adapter: plugged in, the battery charges and the machine runs on external power.
QWidget *powerSection()
{
    auto *box = new QGroupBox(QStringLiteral("Power"));
    auto *layout = new QHBoxLayout(box);
    auto *charger = new QPushButton;
    charger->setObjectName(QStringLiteral("powerCharger"));
    charger->setCheckable(true);
    const auto show = [charger](bool plugged) {
        charger->setText(plugged ? QStringLiteral("Unplug the charger") : QStringLiteral("Plug the charger in"));
    };
    const bool plugged = powerSources().externalPowerAdapterDetails().has_value();
    charger->setChecked(plugged);
    show(plugged);
    QObject::connect(charger, &QPushButton::toggled, box, [show](bool on) {
        setExternalPower(on ? std::optional<QVariantMap>(QVariantMap{{QStringLiteral("Watts"), 87},
                                                                     {QStringLiteral("Name"), QStringLiteral("87W USB-C Power Adapter")}})
                            : std::nullopt);
        show(on);
    });
    layout->addWidget(charger);
    return box;
}

using SectionMaker = QWidget *(*)();

const QList<SectionMaker> &sections()
{
    static const QList<SectionMaker> makers{trackpadSection, powerSection};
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
