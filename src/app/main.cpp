#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessiv"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessiv"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
