// Binds F6 and F7 through the X11 backend and prints a line each time one goes down or up
// ("F6", "F6 up"), until standard input closes. Prints what binding reported, then "ready".
#include "platform/x11/x11_backend.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    using namespace quillmere;
    const std::shared_ptr<InputBackend> backend =
        x11::x11_candidate().make(session_facts_from_process());
    std::unique_ptr<Hotkeys> keys = backend->hotkeys();
    const std::vector<HotkeyAction> actions{{"F6", "first", "F6", "use the Start button"},
                                            {"F7", "second", "F7", "use the Stop button"}};
    const HotkeyReport report = keys->bind(actions, [](const std::string &id, KeyEdge edge) {
        std::printf("%s%s\n", id.c_str(), edge == KeyEdge::release ? " up" : "");
        std::fflush(stdout);
    });
    if (const std::string problem = report.message(actions); !problem.empty())
        std::printf("problem: %s\n", problem.c_str());
    for (const HotkeyBinding &b : report.bindings)
        std::printf("bound %s: %s\n", b.id.c_str(), b.trigger.empty() ? "-" : b.trigger.c_str());
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    keys.reset();
    std::printf("stopped\n");
    return 0;
}
