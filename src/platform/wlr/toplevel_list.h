#pragma once

#include "core/ports/active_window.h"

#include <string>

namespace quillmere::wlr {

// The compositor's active window from its foreign toplevel list, asked on a Wayland connection
// of its own with a round trip each time. None where the compositor keeps the list to itself
// (GNOME, KDE) or there is no Wayland display.
ActiveWindowQuery make_active_window_query(const std::string &display);

} // namespace quillmere::wlr
