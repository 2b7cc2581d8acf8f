#include "app/quillmere.h"
#include "app/quit_signals.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <cstdlib>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.svg")));
    // Lets desktops match the windows to the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmere.Quillmere"));
    auto *root = new QWidget;
    auto *quillmere = new quillmere::Quillmere(root);
    QObject::connect(root, &QObject::destroyed, &app, &QCoreApplication::quit);
    quillmere::close_on_quit_signals(root);
    quillmere->show();
    const int rc = QApplication::exec();
    // Workers still running are abandoned here; ending at once means nothing they can
    // reach is torn down under them.
    quillmere::Quillmere::at_exit();
    std::_Exit(rc);
}
