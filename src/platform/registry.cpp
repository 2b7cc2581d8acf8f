#include "platform/atspi/atspi_focus_watch.h"
#include "platform/atspi/atspi_read_back.h"
#include "platform/backends.h"
#include "platform/portal/portal_backend.h"
#include "platform/wlr/layer_overlay.h"
#include "platform/wlr/toplevel_list.h"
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

std::shared_ptr<ReadBack> make_read_back(std::function<std::string()> focused_title) {
    return atspi::make_atspi_read_back(std::move(focused_title));
}

std::shared_ptr<FocusWatch> make_bus_focus_watch(const SessionFacts &facts) {
    // wlroots compositors lend their active window: where they do, the bus's late news of a
    // change of focus keeps no keystroke from going out to where the focus went.
    ActiveWindowQuery compositor;
    if (!facts.wayland_display.empty())
        compositor = wlr::make_active_window_query(facts.wayland_display);
    return atspi::make_atspi_focus_watch(std::move(compositor));
}

} // namespace quillmere
