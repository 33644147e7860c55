// The simulated Mac's Touch Bar: on a machine with one (the profile's features.touchBar), a strip
// window docked under the window whose touch bar is set, as wide as that window, hosting the items
// the window's touch bar makes; a slider there is worked with the mouse (or by a test through
// touchBarSlide). Restarts of the control strip are counted, never done by ending a process.
#include "platform/sim_control.h"
#include "platform/sim_control_panel.h"
#include "platform/sim_machine.h"
#include "platform/touch_bar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Slider positions are kept in steps of a tenth of the value, so that 99.9 and 100 differ.
constexpr double kStepsPerUnit = 10.0;
// Fixed height of the strip, shared with the simulator's constant so that docking and anything
// else that uses that constant agree.
constexpr int kHeight = sim::kTouchBarStripHeight;
// Widest the strip may be when it cannot fit below its window and is moved into the window's lower
// right corner: a 1200-pixel-wide window gets a 640-pixel strip there.
constexpr int kNarrowWidth = 640;

// Keeps each window's touch bar, follows the window most recently given a bar, and owns the single
// frameless strip window that shows that bar's slider items.
class Strip final : public QObject
{
public:
    // A null window is ignored. A non-null bar makes its window the one in front, even if another
    // window had that role. A null bar forgets the window's bar, and if that window was in front,
    // no window is in front and the strip hides.
    void set(QWidget *window, std::shared_ptr<TouchBar> bar)
    {
        if (!window)
            return;
        if (bar)
            m_bars.insert(window, bar);
        else
            m_bars.remove(window);
        if (bar) {
            watch(window);
            m_window = window;
        } else if (m_window == window) {
            m_window = nullptr;
        }
        rebuild();
    }
    // Unknown windows give a null pointer, as QHash::value returns a default-constructed value.
    std::shared_ptr<TouchBar> get(QWidget *window) const { return m_bars.value(window); }
    QWidget *widget() const { return m_strip; }
    QList<TouchBarSliderItem> items() const { return m_items; }

    // Looks only among the items of the bar in front. The action runs once, with the clamped value
    // rather than the rounded slider position. Example: a range of 0 to 100 and a value of 120
    // give 100, and the slider is set to 1000.
    bool slide(const QString &identifier, double value)
    {
        for (const TouchBarSliderItem &item : std::as_const(m_items))
            if (item.identifier == identifier) {
                const double clamped = std::clamp(value, item.minValue, item.maxValue);
                if (QSlider *slider = m_strip ? m_strip->findChild<QSlider *>(identifier) : nullptr) {
                    // Without the blocker, setValue would emit valueChanged and the action would
                    // run a second time.
                    const QSignalBlocker block(slider);
                    slider->setValue(int(std::lround(clamped * kStepsPerUnit)));
                }
                if (item.action)
                    item.action(clamped);
                return true;
            }
        return false;
    }

    // Only the front window's moves, resizes and visibility changes re-dock the strip. Returning
    // false lets every event still reach the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange: dock(); break;
            default: break;
            }
        }
        return false;
    }

private:
    // The filter and the destroyed handler are installed once per window, however often its bar is
    // set again.
    void watch(QWidget *window)
    {
        if (!m_watched.contains(window)) {
            window->installEventFilter(this);
            m_watched.append(window);
            connect(window, &QObject::destroyed, this, [this, window] {
                m_bars.remove(window);
                m_watched.removeAll(window);
                if (m_window == window)
                    m_window = nullptr;
                rebuild();
            });
        }
    }

    // Items are made even on a machine without a touch bar, so touchBarItems and touchBarSlide
    // still work there; only the strip window depends on the machine's touchBar flag.
    void rebuild()
    {
        m_items.clear();
        const bool hasStrip = sim::onMachine([](sim::MachineState &s) { return s.touchBar; });
        const std::shared_ptr<TouchBar> bar = m_window ? m_bars.value(m_window) : nullptr;
        if (bar && bar->makeItemForIdentifier)
            for (const QString &identifier : std::as_const(bar->defaultItemIdentifiers))
                if (const auto item = bar->makeItemForIdentifier(identifier))
                    m_items.append(*item);
        if (!hasStrip || !bar) {
            if (m_strip)
                m_strip->hide();
            return;
        }
        if (!m_strip) {
            // A top-level tool window that never takes focus, so the window it docks under stays
            // active.
            m_strip = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
            m_strip->setObjectName(QStringLiteral("SimulatedTouchBar"));
            m_strip->setWindowTitle(QStringLiteral("Touch Bar"));
            m_strip->setAttribute(Qt::WA_ShowWithoutActivating);
            m_strip->setStyleSheet(QStringLiteral("background-color: black; color: white;"));
            new QHBoxLayout(m_strip);
        }
        // The strip shows the items of the bar in front, afresh.
        QLayout *layout = m_strip->layout();
        // Deleting each old slider also drops its valueChanged connection, so a replaced bar's
        // action is not called again.
        while (QLayoutItem *old = layout->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        for (const TouchBarSliderItem &item : std::as_const(m_items)) {
            auto *slider = new QSlider(Qt::Horizontal, m_strip);
            slider->setObjectName(item.identifier);
            // Ranges are kept in tenths: a range of 0 to 100 becomes 0 to 1000.
            slider->setRange(int(std::lround(item.minValue * kStepsPerUnit)), int(std::lround(item.maxValue * kStepsPerUnit)));
            // The single step is at least a tenth: altIncrementValue 0 gives 1 step, and 5 gives
            // 50. The page step is ten single steps.
            slider->setSingleStep(int(std::lround(std::max(item.altIncrementValue, 0.1) * kStepsPerUnit)));
            slider->setPageStep(slider->singleStep() * 10);
            if (item.trackFillColor.isValid())
                slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }"
                                                     "QSlider::groove:horizontal { background: #555; height: 8px; }"
                                                     "QSlider::handle:horizontal { background: white; width: 22px;"
                                                     " margin: -8px 0; border-radius: 11px; }")
                                          .arg(item.trackFillColor.name()));
            const auto action = item.action;
            // A mouse move turns the position back into a value: position 995 calls action(99.5).
            connect(slider, &QSlider::valueChanged, slider, [action](int position) {
                if (action)
                    action(position / kStepsPerUnit);
            });
            layout->addWidget(slider);
        }
        dock();
    }

    void dock()
    {
        if (!m_strip)
            return;
        // The strip hides when no window is in front, when that window is hidden or minimized, or
        // when its bar made no items.
        if (!m_window || !m_window->isVisible() || m_window->isMinimized() || m_items.isEmpty()) {
            m_strip->hide();
            return;
        }
        const QRect frame = m_window->frameGeometry();
        // Starts one pixel below the frame's bottom edge, with the same left edge and width as the
        // frame.
        m_strip->setGeometry(frame.left(), frame.bottom() + 1, frame.width(), kHeight);
        // Docked below the window; where the screen ends first, a shorter strip in the window's
        // lower right corner, clear of the controls in the middle of its bottom edge.
        if (const QScreen *screen = m_window->screen()) {
            const QRect area = screen->availableGeometry();
            // Example: a frame from x 100 to 1299 (1200 wide) gives a 640-wide strip at x 660,
            // ending at the frame's right edge, and overlapping the window's bottom edge.
            if (m_strip->geometry().bottom() > area.bottom()) {
                const int width = std::min(frame.width(), kNarrowWidth);
                m_strip->setGeometry(frame.right() - width + 1, area.bottom() - kHeight + 1, width, kHeight);
            }
        }
        m_strip->show();
        // Raised so that the window it docks to does not cover it.
        m_strip->raise();
    }

    QHash<QWidget *, std::shared_ptr<TouchBar>> m_bars;
    QList<QWidget *> m_watched;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_strip;
    QList<TouchBarSliderItem> m_items;
};

Strip &strip()
{
    // Made on first use and never deleted.
    static Strip *instance = new Strip;
    return *instance;
}

} // namespace

void setWindowTouchBar(QWidget *window, std::shared_ptr<TouchBar> touchBar)
{
    strip().set(window, std::move(touchBar));
}

std::shared_ptr<TouchBar> windowTouchBar(QWidget *window)
{
    return strip().get(window);
}

void restartControlStrip()
{
    // Only the machine state's counter changes; no process is ended.
    sim::onMachine([](sim::MachineState &s) { ++s.controlStripRestarts; });
}

namespace sim {

QWidget *touchBarStrip()
{
    QWidget *w = strip().widget();
    // Null while the strip is hidden or not yet made, so a caller can tell whether it is showing.
    return w && w->isVisible() ? w : nullptr;
}

QStringList touchBarItems()
{
    QStringList identifiers;
    // Identifiers follow the bar's defaultItemIdentifiers order, skipping those for which no item
    // was made.
    for (const TouchBarSliderItem &item : strip().items())
        identifiers.append(item.identifier);
    return identifiers;
}

bool touchBarSlide(const QString &identifier, double value)
{
    return strip().slide(identifier, value);
}

int controlStripRestarts()
{
    return onMachine([](MachineState &s) { return s.controlStripRestarts; });
}

} // namespace sim
} // namespace platform
