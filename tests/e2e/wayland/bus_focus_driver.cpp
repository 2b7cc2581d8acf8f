// Prints the window the accessibility bus's focus watch sees, a line at each change:
// "focus: TITLE", or "focus: unseen" where the focus is on a window the bus does not show.
//   bus_focus_driver
#include "platform/backends.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const std::shared_ptr<quillmere::FocusWatch> watch =
        quillmere::make_bus_focus_watch(quillmere::session_facts_from_process());
    std::mutex out;
    const auto print = [&] {
        const quillmere::FocusedWindow now = watch->focused();
        const std::lock_guard lock(out);
        std::printf("focus: %s\n", now.known ? now.title.c_str() : "unseen");
        std::fflush(stdout);
    };
    watch->on_change(print);
    print();
    return app.exec();
}
