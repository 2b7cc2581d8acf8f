#pragma once

#include "platform/x11/keymap_lookup.h"

#include <vector>

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The server's current keyboard mapping (XKB key types, keysyms, core modifier map).
KeymapSnapshot read_keymap(Display *dpy);
// The active group and the locked and latched modifiers.
KeyboardState read_keyboard_state(Display *dpy);

// Gives spare keys their levels: two of the alphabetic type (it consumes Shift and Caps Lock),
// or four of `four_level_type` (four_level_spare_type), marked explicit so the server does not
// guess another type from the keysyms; one request for all.
struct SpareMapping {
    Keycode keycode = 0;
    std::vector<Keysym> levels; // 2 or 4
};
bool map_spare_keys(Display *dpy, const std::vector<SpareMapping> &keys, int four_level_type);
// Returns spare keys to having no symbols and no explicit type, in one request.
bool clear_spare_keys(Display *dpy, const std::vector<Keycode> &keycodes);

} // namespace quillmere::x11
