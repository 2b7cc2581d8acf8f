#pragma once

#include "platform/x11/keymap_lookup.h"

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The server's current keyboard mapping (XKB key types, keysyms, core modifier map).
KeymapSnapshot read_keymap(Display *dpy);
// The active group and the locked and latched modifiers.
KeyboardState read_keyboard_state(Display *dpy);

// Gives a spare key one keysym on both levels of a type that consumes Caps Lock, marked
// explicit so the server keeps it; clients then see the keysym whatever Shift and Caps Lock do.
bool map_spare_key(Display *dpy, Keycode keycode, Keysym keysym);
// Returns a spare key to having no symbols and no explicit type.
bool clear_spare_key(Display *dpy, Keycode keycode);

} // namespace quillmere::x11
