/*
 * Runs the pixel test window: a hidden-on-close top-level Window holds a ScreenTestView that
 * paints the current stage and the circles kept by m_stages, and forwards clicks to the
 * controller. Primary clicks add circles and repaint; secondary clicks ask m_stages how the stage
 * ends, log it, and may finish the test. Every way out (finish, cancel, closing, leaving full
 * screen) sets m_testFinished before closing, so windowWillClose posts a cancel only when nothing
 * else was posted. m_closing keeps closeWindow from closing a window that is already inside its
 * close event.
 */
#include "exams/media/screen_test_window_controller.h"

#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The system red of the circles.
const QColor kCircleColor(255, 59, 48);
} // namespace

// The top-level window: it tells its controller when it closes and when it leaves full screen.
// Esc leaves full screen, as it does for any full-screen window.
class ScreenTestWindowController::Window : public QWidget
{
public:
    explicit Window(ScreenTestWindowController *controller) : m_controller(controller)
    {
        setWindowTitle(QStringLiteral("Tessiv"));
        // Closing only hides the window, so the QPointer stays set and the destructor deletes it
        // itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Runs before the close is accepted, so brightness is restored and a cancel is posted
        // while the window still exists.
        m_controller->windowWillClose();
        event->accept();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Only the step out of full screen reports; entering it, or other state changes, do not.
        if ((change->oldState() & Qt::WindowFullScreen) && !(windowState() & Qt::WindowFullScreen))
            m_controller->windowDidExitFullScreen();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && isFullScreen()) {
            // Leaving full screen this way ends the test as canceled through
            // windowDidExitFullScreen.
            showNormal();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    ScreenTestWindowController *m_controller;
};

ScreenTestView::ScreenTestView(ScreenTestWindowController *controller) : m_controller(controller)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Safe to declare opaque because paintEvent fills the whole rect before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Stage 0 is the white stage; every later process value paints black.
QColor ScreenTestView::stageColor() const { return m_controller->process() == 0 ? Qt::white : Qt::black; }

void ScreenTestView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), stageColor());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kCircleColor, 2));
    painter.setBrush(Qt::NoBrush);
    const double size = PixelTestStages::kCircleSize;
    for (const QPointF &origin : m_controller->circledArray())
        painter.drawEllipse(QRectF(origin, QSizeF(size, size)).adjusted(1, 1, -1, -1));
}

void ScreenTestView::mousePressEvent(QMouseEvent *event)
{
    // Control with the left button counts as secondary, so one-button mice can end a stage; other
    // buttons do nothing.
    const bool secondary = event->button() == Qt::RightButton
                           || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier));
    if (secondary)
        m_controller->rightMouseDown();
    else if (event->button() == Qt::LeftButton)
        m_controller->mouseDown(event->position());
}

ScreenTestWindowController::ScreenTestWindowController(QObject *parent) : QObject(parent) {}

ScreenTestWindowController::~ScreenTestWindowController()
{
    if (m_window) {
        // Going away with the window still open counts as closing it.
        m_window->close();
        delete m_window.data();
    }
}

QWidget *ScreenTestWindowController::window() const { return m_window; }

bool ScreenTestWindowController::isFullScreen() const
{
    return m_window && (m_window->windowState() & Qt::WindowFullScreen);
}

void ScreenTestWindowController::showWindow()
{
    // The window is built once; later calls only bring the existing one forward.
    if (!m_window)
        windowDidLoad();
    m_window->raise();
    m_window->activateWindow();
}

void ScreenTestWindowController::windowDidLoad()
{
    m_window = new Window(this);
    m_view = new ScreenTestView(this);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Full brightness is set before the window shows; windowWillClose restores it.
    m_brightness.setBrightness(1.0f);
    // Without a primary screen the window still goes full screen wherever the system puts it.
    if (QScreen *main = QGuiApplication::primaryScreen()) {
        m_window->setGeometry(main->geometry());
        m_window->setScreen(main);
    }
    m_window->showFullScreen();
}

void ScreenTestWindowController::mouseDown(QPointF location)
{
    m_stages.primaryClick(location);
    if (m_view)
        m_view->update();
}

void ScreenTestWindowController::rightMouseDown()
{
    const PixelTestStages::StageEnd end = m_stages.secondaryClick(isFullScreen());
    // Re-entering full screen is all this case does: no log line and no repaint.
    if (end.next == PixelTestStages::Next::enterFullScreen) {
        if (m_window)
            m_window->showFullScreen();
        return;
    }
    // The stage's line is logged at level 2 with the current time before the view repaints in its
    // possibly new colour.
    QuenvoLogSender::sharedInstance().addLog(end.logLine, TimeSeam::now(), 2);
    if (m_view)
        m_view->update();
    if (end.next == PixelTestStages::Next::finished)
        testFinishedWithResult(m_stages.passed());
}

void ScreenTestWindowController::testFinishedWithResult(bool passed)
{
    // Set before closing so windowWillClose does not also post "ScreenTestCanceled".
    m_testFinished = true;
    NotificationCenter::defaultCenter().post(passed ? QStringLiteral("ScreenTestPassed")
                                                    : QStringLiteral("ScreenTestFailed"));
    closeWindow();
}

void ScreenTestWindowController::testCanceled()
{
    m_testFinished = true;
    NotificationCenter::defaultCenter().post(QStringLiteral("ScreenTestCanceled"));
    closeWindow();
}

void ScreenTestWindowController::closeWindow()
{
    // Skipped while the window is already closing, which is the case when windowWillClose itself
    // calls testCanceled.
    if (m_window && m_window->isVisible() && !m_closing)
        m_window->close();
}

void ScreenTestWindowController::windowWillClose()
{
    // Marks the close in progress before testCanceled can reach closeWindow.
    m_closing = true;
    m_brightness.restore();
    if (!m_testFinished)
        testCanceled();
}

void ScreenTestWindowController::windowDidExitFullScreen()
{
    // After the change is through: leaving full screen may show the window again as it ends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the queued call runs, so a test that finished in the meantime is not
            // reported canceled too.
            if (!m_testFinished)
                testCanceled();
        },
        Qt::QueuedConnection);
}
