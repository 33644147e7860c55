#include <QApplication>
#include <QMainWindow>
#include <memory>

#include "app/launch_sequence.h"
#include "app/main_window_controller.h"
#include "platform/host.h"

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessiv"));
    const std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    // Keeps the window filling the screen's usable area each time it becomes the active window.
    WindowController windowController(window.get());
    platform::applicationDidFinishLaunching();
    return QApplication::exec();
}
