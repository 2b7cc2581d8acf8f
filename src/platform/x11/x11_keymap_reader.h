#pragma once

#include "platform/x11/keymap_lookup.h"

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The server's current keyboard mapping (XKB key types, keysyms, core modifier map).
KeymapSnapshot read_keymap(Display *dpy);
// The active group and the locked and latched modifiers.
KeyboardState read_keyboard_state(Display *dpy);

// The root window's _XKB_RULES_NAMES: the rules, model, layout, variant and options the
// keyboard was set up from, each ended by a zero byte; empty when the server names none.
std::string server_rules_names(Display *dpy);

// Gives spare keys their levels: two of the alphabetic type (it consumes Shift and Caps Lock),
// or four or eight of `wide_type` (four_level_spare_type, eight_level_spare_type), marked
// explicit so the server does not guess another type from the keysyms; one request for all.
struct SpareMapping {
    Keycode keycode = 0;
    std::vector<Keysym> levels; // 2, 4 or 8
};
bool map_spare_keys(Display *dpy, const std::vector<SpareMapping> &keys, int wide_type);
// Makes a spare key hold `modifier` while down (numlock_level_five), in one request: the
// keyboard's eight-level types then reach levels 5-8 with it.
bool bind_level_five(Display *dpy, Keycode keycode, unsigned modifier);
// Returns spare keys (and the level-five key) to having no symbols, no explicit type and no
// action, in one request.
bool clear_spare_keys(Display *dpy, const std::vector<Keycode> &keycodes);

} // namespace quillmere::x11
