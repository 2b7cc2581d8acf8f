// Watches the focus through the X11 backend and prints a line "focus ID TITLE" for the window
// focused at the start and at each change, until standard input closes; "none" where the
// backend cannot watch.
#include "platform/x11/x11_backend.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

int main() {
    using namespace quillmere;
    const std::shared_ptr<InputBackend> backend =
        x11::x11_candidate().make(session_facts_from_process());
    const std::shared_ptr<FocusWatch> watch = backend->focus_watch();
    if (!watch) {
        std::printf("none\n");
        return 1;
    }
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
