#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillbeam"));
    window.setMinimumSize(1000, 680);
    window.show();
    return QApplication::exec();
}
