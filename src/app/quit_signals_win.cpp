#include "app/quit_signals.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QWidget>

namespace quillmere {

void close_on_quit_signals(QWidget *root) {
    // Windows ends the process soon after the session's end is announced; a program that is
    // merely told to close (taskkill without /F) gets the window's own close request.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, root,
                     [window = QPointer<QWidget>(root)](QSessionManager &) {
                         if (window)
                             window->close();
                     });
}

} // namespace quillmere
