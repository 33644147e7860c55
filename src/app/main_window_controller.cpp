#include "app/main_window_controller.h"

#include "app/launch_sequence_alerts.h"
#include "platform/screens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

WindowController::WindowController(QMainWindow *window, QObject *parent)
    : QObject(parent), m_window(window)
{
    if (!m_window) {
        m_window = new QMainWindow;
        m_ownsWindow = true;
    }
    m_window->installEventFilter(this);
    // Every alert of the program hangs from this window.
    LaunchAlerts::setMainWindow(m_window);
    windowDidLoad();
}

WindowController::~WindowController()
{
    // The window sends events while it is torn down (hide, deactivation); this controller is
    // half destroyed by then and must not see them.
    if (m_window)
        m_window->removeEventFilter(this);
    if (LaunchAlerts::mainWindow() == m_window)
        LaunchAlerts::setMainWindow(nullptr);
    if (m_ownsWindow)
        delete m_window.data();
}

void WindowController::windowDidLoad()
{
    m_window->setWindowTitle(QStringLiteral("Tessiv"));
}

QRect WindowController::fittedFrame(bool fullScreen, const QRect &currentFrame,
                                    const QRect &available)
{
    return fullScreen || available.isEmpty() ? currentFrame : available;
}

void WindowController::windowDidBecomeMain()
{
    if (!m_window)
        return;
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = m_window->frameGeometry();
    const QRect target = fittedFrame(m_window->isFullScreen(), frame, platform::screenVisibleFrame(screen));
    if (target == frame)
        return;
    // The frame includes the decorations; the geometry set is the client area inside them.
    const QRect client = m_window->geometry();
    const QMargins decorations(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
    m_window->setGeometry(target.marginsRemoved(decorations));
}

void WindowController::setContentWidget(QWidget *content)
{
    if (!m_window)
        return;
    m_window->setCentralWidget(content);
    windowDidBecomeMain();
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    // Closing the main window ends the program, whatever other windows (a sheet, a helper
    // window) are still open.
    if (watched == m_window && event->type() == QEvent::Close)
        LaunchAlerts::terminate(0);
    return QObject::eventFilter(watched, event);
}
