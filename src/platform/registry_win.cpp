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

} // namespace quillmere
