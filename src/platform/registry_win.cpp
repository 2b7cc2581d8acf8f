#include "platform/backends.h"
#include "platform/win/win_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    // Windows has one way for a program to type into others.
    return {win::win_candidate()};
}

// A topmost tool window that never activates is the overlay on Windows; no surface is needed.
std::shared_ptr<OverlaySurface> make_overlay_surface(const SessionFacts &) {
    return nullptr;
}

std::string describe_overlay(const SessionFacts &) {
    return "  used: a window kept above the others";
}

// Windows' accessibility interfaces (UI Automation) are not read yet: the option says it has no
// way to read the target back, and the backend's own focus watch needs no stand-in.
std::shared_ptr<ReadBack> make_read_back(std::function<std::string()>) {
    return nullptr;
}

std::shared_ptr<FocusWatch> make_bus_focus_watch(const SessionFacts &) {
    return nullptr;
}

} // namespace quillmere
