#include <QApplication>
#include <QMainWindow>
#include <memory>

#include "app/launch_sequence.h"

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessiv"));
    const std::unique_ptr<QMainWindow> window(LaunchSequence::startApplication());
    return QApplication::exec();
}
