#pragma once

#include "platform/x11/keymap_lookup.h"

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The server's current keyboard mapping (XKB key types, keysyms, core modifier map).
KeymapSnapshot read_keymap(Display *dpy);
// The active group and the locked and latched modifiers.
KeyboardState read_keyboard_state(Display *dpy);

} // namespace quillmere::x11
