// A Qt window with one plain text box, a typing target for end-to-end tests: Qt reads keys
// through its own copy of the keyboard mapping (xkbcommon), unlike GTK and xterm.
//   x11_qt_target TITLE FILE
// After every change the whole text is written to FILE through a rename, once the pending key
// events are handled, so a reader never sees half a file and a burst costs one write.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QPlainTextEdit box;
    box.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    const QString path = QFile::decodeName(argv[2]);
    QTimer save;
    save.setSingleShot(true);
    save.setInterval(0);
    QObject::connect(&save, &QTimer::timeout, [&] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(box.toPlainText().toUtf8());
            file.commit();
        }
    });
    QObject::connect(&box, &QPlainTextEdit::textChanged, &save, qOverload<>(&QTimer::start));
    box.resize(640, 400);
    box.show();
    return app.exec();
}
