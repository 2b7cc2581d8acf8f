/*
 * Turns a signal into an ordinary window close by way of a socket pair: the handler writes a byte,
 * and a notifier in the event loop reads it and closes the window, or quits the application when
 * the window is already gone. If the pair cannot be made, the signals keep their previous
 * handling.
 */
#include "app/quit_signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmere {

namespace {

int g_wake_fd = -1;

void on_quit_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake_fd, &byte, 1);
}

} // namespace

void close_on_quit_signals(QWidget *root) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    // Set before the handlers are installed, so none of them writes to descriptor -1.
    g_wake_fd = fds[1];
    auto *notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [window = QPointer<QWidget>(root), fd = fds[0]] {
                         char byte;
                         [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
                         if (window)
                             window->close();
                         else
                             QCoreApplication::quit();
                     });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace quillmere
