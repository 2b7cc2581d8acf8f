// Watches the focus through the X11 backend and prints a line "focus ID TITLE" for the window
// focused at the start and at each change, until standard input closes; "none" where the
// backend cannot watch.
// With "keep COUNT": keeps keystrokes to the window whose id arrives on a line of standard input
// and types COUNT letters x, a millisecond apart, sending again each one the backend held back
// because the focus was elsewhere; prints "sent N held M".
#include "platform/x11/x11_backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace quillmere;

int keep(InputBackend &backend, long count) {
    std::shared_ptr<KeyInjector> injector;
    backend.open([&](OpenResult) { injector = backend.injector(); });
    if (!injector) {
        std::printf("problem: no injector\n");
        return 3;
    }
    std::string line;
    if (!std::getline(std::cin, line))
        return 2;
    const std::uint64_t target = std::strtoull(line.c_str(), nullptr, 10);
    if (InjectResult r = injector->prepare(U"x"); !r.sent()) {
        std::printf("problem: %s\n", r.detail.c_str());
        return 3;
    }
    injector->keep_to_window(target);
    std::printf("kept %llu\n", static_cast<unsigned long long>(target));
    std::fflush(stdout);
    long sent = 0, held = 0;
    while (sent < count) {
        const InjectResult r = injector->type_char(U'x');
        if (r.kind == InjectKind::ok) {
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (r.kind == InjectKind::elsewhere || r.kind == InjectKind::retry) {
            ++held;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::printf("problem: %s\n", r.detail.c_str());
            return 1;
        }
    }
    injector->keep_to_window(0);
    injector->end_run();
    std::printf("sent %ld held %ld\n", sent, held);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::shared_ptr<InputBackend> backend =
        x11::x11_candidate().make(session_facts_from_process());
    const std::shared_ptr<FocusWatch> watch = backend->focus_watch();
    if (!watch) {
        std::printf("none\n");
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "keep")
        return keep(*backend, std::strtol(argv[2], nullptr, 10));
    std::mutex out;
    const auto show = [&] {
        const FocusedWindow now = watch->focused();
        const std::lock_guard lock(out);
        std::printf("focus %llu %s\n", static_cast<unsigned long long>(now.id), now.title.c_str());
        std::fflush(stdout);
    };
    watch->on_change(show);
    show();
    for (std::string line; std::getline(std::cin, line);) {
    }
    watch->on_change({});
    std::printf("stopped\n");
    return 0;
}
