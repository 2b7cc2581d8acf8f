// The peer for the start-up benchmark: the plainest Qt Widgets window of the same size.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(640, 920);
    window.show();
    return QApplication::exec();
}
