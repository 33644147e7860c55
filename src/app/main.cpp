#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <memory>

#include "app/heap_release.h"
#include "app/launch_sequence.h"
#include "app/main_window_controller.h"
#include "app/program_end.h"
#include "app/shared_gl_context.h"
#include "app/termination_signals.h"
#include "platform/host.h"

int main(int argc, char **argv)
{
    // Before any thread: the watcher that ends what the program started once the program is gone
    // however it went, and the signals that end the program, caught from its first moment.
    ProgramEnd::startWatcher();
    TerminationSignals::install();
    // An exit() called while the program runs (Qt's when the display goes away) takes the
    // program's last steps first.
    ProgramEnd::runLastStepsOnExit();
    HeapRelease::limitArenas();
    // The web views' shared OpenGL context is made with the first web view, not at start.
    SharedGlContext::defer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessiv"));
    // A machine that cannot be examined (on the simulated Mac, a broken or misspelt profile) ends
    // the program here with a message, before any part of it reads the machine.
    if (QString problem; !platform::machineIsReady(&problem)) {
        std::fprintf(stderr, "Tessiv cannot start: %s\n", qPrintable(problem));
        return 1;
    }
    const std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    // Keeps the window filling the screen's usable area each time it becomes the active window.
    WindowController windowController(window.get());
    platform::applicationDidFinishLaunching();
    return QApplication::exec();
}
