/*
 * Climbs the window tree by one server query per level, ending at the root, at None or at a failed
 * query.
 */
#include "platform/x11/x11_windows.h"

namespace quillmere::x11 {

Window parent_of(Display *dpy, Window w) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return None;
    // Xlib allocates this list for the caller, though only the parent is wanted.
    if (children)
        XFree(children);
    return parent;
}

Window top_level(Display *dpy, Window w) {
    const Window root = DefaultRootWindow(dpy);
    Window top = None;
    for (Window up = w; up != None && up != root; up = parent_of(dpy, up))
        top = up;
    return top;
}

} // namespace quillmere::x11
