#pragma once

#include "platform/x11/keymap_lookup.h"

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The server's current keyboard mapping (XKB key types, keysyms, core modifier map).
KeymapSnapshot read_keymap(Display *dpy);
// The active group and the locked and latched modifiers.
KeyboardState read_keyboard_state(Display *dpy);

// Gives a spare key two levels of the alphabetic type (it consumes Shift and Caps Lock), marked
// explicit so the server does not guess another type from the keysyms.
bool map_spare_key(Display *dpy, Keycode keycode, const std::array<Keysym, 2> &levels);
// Returns a spare key to having no symbols and no explicit type.
bool clear_spare_key(Display *dpy, Keycode keycode);

} // namespace quillmere::x11
