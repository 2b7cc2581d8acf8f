#pragma once

#include <X11/Xlib.h>

namespace quillmere::x11 {

// The window's parent, or None when it has none or is gone.
Window parent_of(Display *dpy, Window w);
// The ancestor that is a child of the root window (a frame, under a reparenting window
// manager), or None.
Window top_level(Display *dpy, Window w);

} // namespace quillmere::x11
