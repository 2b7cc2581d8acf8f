// A Qt window holding one QTextEdit with a given text and caret, for the read-back's tests.
//   atspi_qt_field TITLE TEXT CARET
// CARET counts UTF-16 units, as Qt does.
#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4)
        return 2;
    QTextEdit edit;
    edit.setPlainText(args[2]);
    edit.setWindowTitle(args[1]);
    QTextCursor cursor(edit.document());
    cursor.setPosition(args[3].toInt());
    edit.setTextCursor(cursor);
    edit.resize(400, 200);
    edit.show();
    edit.setFocus();
    return app.exec();
}
