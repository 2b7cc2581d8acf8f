// A Qt text box that records what it holds: after every change its whole text goes to a file
// (replaced in one step, so a test polling it never reads half of it); the file first appears,
// empty, once the box is ready.
//   qt_recorder.exe TITLE FILE
#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString path = args[2];
    QPlainTextEdit box;
    box.setWindowTitle(args[1]);
    box.resize(420, 240);
    const auto save = [&] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(box.toPlainText().toUtf8());
            file.commit();
        }
    };
    QObject::connect(&box, &QPlainTextEdit::textChanged, save);
    box.show();
    box.activateWindow();
    // The file appears once the event loop runs with the window shown: ready for keystrokes.
    QTimer::singleShot(0, &box, save);
    return app.exec();
}
