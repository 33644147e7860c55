#include "app/shared_gl_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's registration of the context shared by every OpenGL user of the application; exported by
// Qt GUI (the web engine reads it the same way), though not declared in a public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

// Lives as long as the process: the web engine and every window that composes a web view hold on
// to it until the end.
QOpenGLContext *g_deferred = nullptr;
bool g_makingTried = false;

} // namespace

void SharedGlContext::defer()
{
    if (g_deferred || qt_gl_global_share_context())
        return;
    g_deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(g_deferred);
}

void SharedGlContext::ensureMade()
{
    if (!g_deferred || g_makingTried)
        return;
    g_makingTried = true;
    // As Qt makes its own: the default format, on the primary screen. A failure leaves the context
    // invalid, and the web engine then draws without OpenGL, as it does when Qt's own fails.
    g_deferred->setScreen(QGuiApplication::primaryScreen());
    g_deferred->setFormat(QSurfaceFormat::defaultFormat());
    g_deferred->create();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool SharedGlContext::isMade()
{
    return g_deferred && g_deferred->isValid();
}
