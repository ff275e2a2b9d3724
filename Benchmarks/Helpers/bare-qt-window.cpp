// The yardstick for the application's start: a plain Qt window of the application's size, started
// and shown the way the application is, with nothing inside it.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    // The name the start benchmark looks for in the painting log, as for the application's window.
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
