#pragma once

#include "core/ports/overlay_surface.h"

#include <memory>
#include <string>

namespace quillmere::wlr {

// The status overlay as a surface on the overlay layer of a wlroots compositor's layer shell
// (zwlr_layer_shell_v1): drawn above every window whichever has the focus, never focused
// itself. It talks to the compositor on a Wayland connection of its own, so it works whatever
// platform Qt runs on (natively or through XWayland) and needs none of Qt's private Wayland
// headers; the connection is read on the UI thread as its messages arrive. Made on the UI
// thread, with an event loop; `wayland_display` is WAYLAND_DISPLAY.
std::shared_ptr<OverlaySurface> make_layer_overlay(const std::string &wayland_display);

// Why the compositor at `wayland_display` cannot host the overlay as a layer surface, or
// empty; asks it once and hangs up, without an event loop.
std::string layer_shell_problem(const std::string &wayland_display);

} // namespace quillmere::wlr
