// Not a test: prints a line for every change of the keyboard mapping that the X server
// announces, as every client sees it (core MappingNotify), for the typing-rate benchmark.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    // Without XKB, Xlib hands the core MappingNotify through instead of folding it away.
    XkbIgnoreExtension(True);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "mapping_watch: no X display\n");
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MappingNotify && ev.xmapping.request == MappingKeyboard) {
            std::printf("MappingNotify %d keys from %d\n", ev.xmapping.count,
                        ev.xmapping.first_keycode);
            std::fflush(stdout);
        }
    }
}
