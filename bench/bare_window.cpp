// The peers for the start-up benchmark: the plainest Qt Widgets window of the same size, and
// with --text the same window showing one line of text with an emoji in it, which is what any
// window with words on it pays for (the font configuration, the fonts, the colour emoji).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && QByteArray(argv[1]) == "--text";
    QWidget window;
    window.setWindowTitle(text ? QStringLiteral("Bare text") : QStringLiteral("Bare"));
    if (text)
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("✨ Text to type")));
    window.resize(640, 920);
    window.show();
    return QApplication::exec();
}
