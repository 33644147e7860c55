// Entry point of every GoogleTest executable: a QApplication on the offscreen platform, so tests
// may make widgets, run event loops and receive queued calls on the main thread.
#include <QApplication>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <gtest/gtest.h>

#include "app/shared_gl_context.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The simulated Mac rests at a fixed load, so readings never depend on the host's work.
    if (qEnvironmentVariableIsEmpty("TESSIV_SIM_CPU_LOAD"))
        qputenv("TESSIV_SIM_CPU_LOAD", "0");
    // As the program starts: the web views' shared OpenGL context is made with the first web view.
    SharedGlContext::defer();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
