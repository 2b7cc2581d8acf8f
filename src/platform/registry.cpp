#include "platform/backends.h"
#include "platform/portal/portal_backend.h"
#include "platform/wlr/layer_overlay.h"
#include "platform/wlr/wlr_backend.h"
#include "platform/x11/x11_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    // A native Wayland keyboard first, then the portal (GNOME and KDE have no virtual keyboard
    // for programs): through XWayland only X11 windows receive keystrokes.
    return {wlr::wlr_candidate(), portal::portal_candidate(), x11::x11_candidate()};
}

std::shared_ptr<OverlaySurface> make_overlay_surface(const SessionFacts &facts) {
    if (facts.wayland_display.empty())
        return nullptr;
    return wlr::make_layer_overlay(facts.wayland_display);
}

std::string describe_overlay(const SessionFacts &facts) {
    if (facts.wayland_display.empty())
        return "  used: a window kept above the others";
    const std::string problem = wlr::layer_shell_problem(facts.wayland_display);
    if (problem.empty())
        return "  used: a layer surface above every window (zwlr_layer_shell_v1)";
    return "  used: a popup of the main window\n  not used: layer surface: " + problem;
}

} // namespace quillmere
